// The accessibility vocabulary that the services and every backend share:
// the names of attributes, roles and subroles, actions and values as the
// platform layer passes them. One constant per name, called as the name
// without its "AX" prefix (AX::Value is "AXValue").
#pragma once

namespace brivane::AX {

// Attributes ("AXMenuBar" also names the role)
inline constexpr const char* Children = "AXChildren";
// Compare these through std::string, as the menu code does: == between two const char* compares
// addresses, not text.
inline constexpr const char* Description = "AXDescription";
inline constexpr const char* ElementBusy = "AXElementBusy";
// isDisabled in the menu code reads this as text and takes only "0" as disabled, so an item
// without the attribute counts as enabled.
inline constexpr const char* Enabled = "AXEnabled";
inline constexpr const char* EnhancedUserInterface = "AXEnhancedUserInterface";
inline constexpr const char* Expanded = "AXExpanded";
// Written as well as read: focus() in the text methods sets it to true and ignores the result
// code.
inline constexpr const char* Focused = "AXFocused";
// Read from the application element, not from a window. "type_text" takes its target from here
// when the request names no element, and types into the application in front when there is none.
inline constexpr const char* FocusedUIElement = "AXFocusedUIElement";
inline constexpr const char* FocusedWindow = "AXFocusedWindow";
inline constexpr const char* Frame = "AXFrame";
inline constexpr const char* Help = "AXHelp";
inline constexpr const char* Hidden = "AXHidden";
inline constexpr const char* HorizontalScrollBar = "AXHorizontalScrollBar";
inline constexpr const char* Main = "AXMain";
inline constexpr const char* MainWindow = "AXMainWindow";
inline constexpr const char* ManualAccessibility = "AXManualAccessibility";
inline constexpr const char* MaxValue = "AXMaxValue";
// Serves both uses in the menu code: menuNode reads it as an attribute of the application, and
// menuChildren compares a role with it. A second constant for the role would be a redefinition in
// this namespace.
inline constexpr const char* MenuBar = "AXMenuBar";
// Holds text, either a printable character, a control character or a private-use function-key
// code; shortcutText turns it into a key name.
inline constexpr const char* MenuItemCmdChar = "AXMenuItemCmdChar";
// Bits as in menus::modifier_bits. The bit 8 means "without command", so 0 stands for command
// alone.
inline constexpr const char* MenuItemCmdModifiers = "AXMenuItemCmdModifiers";
// Its presence alone makes "menu_items" report "checked"; which character it holds is not looked
// at.
inline constexpr const char* MenuItemMarkChar = "AXMenuItemMarkChar";
inline constexpr const char* MinValue = "AXMinValue";
inline constexpr const char* Minimized = "AXMinimized";
inline constexpr const char* NumberOfCharacters = "AXNumberOfCharacters";
inline constexpr const char* Orientation = "AXOrientation";
inline constexpr const char* Parent = "AXParent";
inline constexpr const char* Position = "AXPosition";
inline constexpr const char* Role = "AXRole";
inline constexpr const char* RoleDescription = "AXRoleDescription";
inline constexpr const char* Selected = "AXSelected";
inline constexpr const char* SelectedText = "AXSelectedText";
inline constexpr const char* SelectedTextRange = "AXSelectedTextRange";
inline constexpr const char* Size = "AXSize";
inline constexpr const char* Subrole = "AXSubrole";
inline constexpr const char* Title = "AXTitle";
// Also the evidence that text has arrived: reads() compares it up to seven times with 50 ms
// between, so a slow field has about 300 ms to show the typed value.
inline constexpr const char* Value = "AXValue";
inline constexpr const char* VerticalScrollBar = "AXVerticalScrollBar";
inline constexpr const char* VisibleChildren = "AXVisibleChildren";
inline constexpr const char* WebAccessibilityNotice = "AXWebAccessibilityNotice";
inline constexpr const char* Windows = "AXWindows";

// Roles and subroles
inline constexpr const char* Application = "AXApplication";
inline constexpr const char* BusyIndicator = "AXBusyIndicator";
inline constexpr const char* Button = "AXButton";
inline constexpr const char* Cell = "AXCell";
inline constexpr const char* CheckBox = "AXCheckBox";
inline constexpr const char* ComboBox = "AXComboBox";
inline constexpr const char* Dialog = "AXDialog";
inline constexpr const char* Group = "AXGroup";
inline constexpr const char* Heading = "AXHeading";
inline constexpr const char* Image = "AXImage";
inline constexpr const char* Incrementor = "AXIncrementor";
inline constexpr const char* LayoutArea = "AXLayoutArea";
inline constexpr const char* LevelIndicator = "AXLevelIndicator";
inline constexpr const char* Link = "AXLink";
inline constexpr const char* List = "AXList";
// The layer between an item and its subitems: menuChildren steps through it, so callers see the
// subitems directly under the item.
inline constexpr const char* Menu = "AXMenu";
// The one role that itemsOf presses to make an empty menu fill itself. Widening that test to
// AXMenuItem would choose commands while merely listing them.
inline constexpr const char* MenuBarItem = "AXMenuBarItem";
inline constexpr const char* MenuButton = "AXMenuButton";
inline constexpr const char* MenuItem = "AXMenuItem";
inline constexpr const char* Outline = "AXOutline";
inline constexpr const char* PopUpButton = "AXPopUpButton";
inline constexpr const char* ProgressIndicator = "AXProgressIndicator";
inline constexpr const char* RadioButton = "AXRadioButton";
inline constexpr const char* Row = "AXRow";
inline constexpr const char* ScrollArea = "AXScrollArea";
inline constexpr const char* ScrollBar = "AXScrollBar";
inline constexpr const char* SearchField = "AXSearchField";
// On macOS this is a subrole of an element whose role is AXTextField, so a test of the role alone
// does not find it.
inline constexpr const char* SecureTextField = "AXSecureTextField";
inline constexpr const char* Slider = "AXSlider";
inline constexpr const char* SplitGroup = "AXSplitGroup";
inline constexpr const char* Splitter = "AXSplitter";
inline constexpr const char* StandardWindow = "AXStandardWindow";
inline constexpr const char* StaticText = "AXStaticText";
inline constexpr const char* TabButton = "AXTabButton";
inline constexpr const char* TabGroup = "AXTabGroup";
inline constexpr const char* Table = "AXTable";
inline constexpr const char* TextArea = "AXTextArea";
inline constexpr const char* TextField = "AXTextField";
inline constexpr const char* Toggle = "AXToggle";
inline constexpr const char* Toolbar = "AXToolbar";
inline constexpr const char* Unknown = "AXUnknown";
inline constexpr const char* WebArea = "AXWebArea";
inline constexpr const char* Window = "AXWindow";

// Actions
inline constexpr const char* Cancel = "AXCancel";
inline constexpr const char* Confirm = "AXConfirm";
// The effect depends on the element: on a menu bar item it opens the menu, on an item inside a
// menu it carries out the command. Code that only lists must therefore check the role first.
inline constexpr const char* Press = "AXPress";
inline constexpr const char* Open = "AXOpen";
// On macOS this orders a window to the front among its application's windows; it does not by
// itself make the application active.
inline constexpr const char* Raise = "AXRaise";
inline constexpr const char* ScrollToVisible = "AXScrollToVisible";
inline constexpr const char* ShowAlternateUI = "AXShowAlternateUI";
inline constexpr const char* ShowDefaultUI = "AXShowDefaultUI";
inline constexpr const char* ShowMenu = "AXShowMenu";

// Attribute values
inline constexpr const char* HorizontalOrientation = "AXHorizontalOrientation";

}  // namespace brivane::AX
