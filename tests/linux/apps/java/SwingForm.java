// A Swing form for the Linux tests: two labelled fields (one through
// setLabelFor, one by the label beside it), a combo box, a check box, a
// button that reports what was sent, a table of 50 rows and a menu.
import javax.swing.*;
import javax.swing.table.*;
import java.awt.*;

public class SwingForm {
    public static void main(String[] args) {
        SwingUtilities.invokeLater(() -> {
            JFrame f = new JFrame("Swing Form");
            f.setDefaultCloseOperation(JFrame.EXIT_ON_CLOSE);
            JPanel p = new JPanel(new GridLayout(0, 2, 6, 6));
            p.add(new JLabel("First name"));
            JTextField first = new JTextField(12); p.add(first);
            JLabel ln = new JLabel("Last name"); p.add(ln);
            JTextField last = new JTextField(12); ln.setLabelFor(last); p.add(last);
            p.add(new JLabel("Colour"));
            JComboBox<String> colour = new JComboBox<>(new String[]{"Red", "Green", "Blue"}); p.add(colour);
            JCheckBox news = new JCheckBox("Send news"); p.add(news);
            JLabel result = new JLabel("Nothing sent");
            JButton send = new JButton("Send");
            send.addActionListener(e -> result.setText("Sent " + first.getText() + " " + last.getText() + " " + colour.getSelectedItem() + (news.isSelected() ? " with news" : "")));
            p.add(send);
            p.add(result);
            String[][] rows = new String[50][2];
            for (int i = 0; i < 50; i++) { rows[i][0] = "Item " + (i + 1); rows[i][1] = String.valueOf(i * 3); }
            JTable table = new JTable(new DefaultTableModel(rows, new String[]{"Name", "Count"}));
            JPanel all = new JPanel(new BorderLayout());
            all.add(p, BorderLayout.NORTH);
            all.add(new JScrollPane(table), BorderLayout.CENTER);
            JMenuBar bar = new JMenuBar();
            JMenu file = new JMenu("File");
            JMenuItem quit = new JMenuItem("Quit");
            quit.setAccelerator(KeyStroke.getKeyStroke("control Q"));
            quit.addActionListener(e -> System.exit(0));
            file.add(new JMenuItem("Open")); file.add(quit);
            bar.add(file);
            f.setJMenuBar(bar);
            f.setContentPane(all);
            f.setSize(420, 420);
            f.setVisible(true);
        });
    }
}
