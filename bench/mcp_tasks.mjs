// Tasks, not calls: whole tasks an agent does on the Linux desktop, driven
// through brivane-mcp by the official MCP SDK client (tests/mcp/node_modules)
// as an agent would drive it: a fixed sequence of tool calls that picks
// elements from the replies by their labels, never by numbers known in
// advance. Each task's outcome is checked outside the helper (the file on
// disk, what the page server received, the calculator's display through
// pyatspi). Prints calls, wall time and characters returned per task and run,
// then the medians.
//   scripts/desktop-session.sh node bench/mcp_tasks.mjs build/bin/brivane-mcp [runs, default 3]
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const sdk = createRequire(join(here, "..", "tests", "mcp", "package.json"));
const { Client } = sdk("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = sdk("@modelcontextprotocol/sdk/client/stdio.js");

const server = process.argv[2];
const runs = Number(process.argv[3] ?? 3);
assert.ok(server, "give the path of brivane-mcp");

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Until `check` holds, at most `seconds`: the outside checks, which the
// application may satisfy a moment after the last call.
async function eventually(check, seconds = 10) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    if (check()) return true;
    if (Date.now() > end) return false;
    await sleep(100);
  }
}

// One agent's view: every call counted, every character of text it is given counted.
class Agent {
  constructor(client) {
    this.client = client;
    this.calls = 0;
    this.characters = 0;
    this.started = null;
    this.ended = null;
  }
  async call(name, args) {
    this.started ??= performance.now();
    this.calls++;
    const result = await this.client.callTool({ name, arguments: args }, undefined, { timeout: 120000 });
    this.ended = performance.now();
    const texts = result.content.filter((item) => item.type === "text").map((item) => item.text);
    for (const text of texts) this.characters += text.length;
    if (result.isError) throw new Error(`${name} ${JSON.stringify(args)}: ${texts.join(" ")}`);
    return texts;
  }
  // The answer's JSON (the last text item that is JSON: a restart note may come first).
  async json(name, args) {
    const texts = await this.call(name, args);
    for (const text of texts.reverse()) {
      try {
        return JSON.parse(text);
      } catch {}
    }
    throw new Error(`${name}: no JSON in the answer`);
  }
  figures() {
    return { calls: this.calls, seconds: (this.ended - this.started) / 1000, characters: this.characters };
  }
}

// The match whose line fits `pattern`.
function pick(matches, pattern) {
  const match = matches.find((each) => pattern.test(each.line));
  assert.ok(match, `nothing like ${pattern} in ${JSON.stringify(matches)}`);
  return match;
}

// The number of the first line of a read that fits `pattern`.
function numberIn(lines, pattern) {
  const line = lines.split("\n").find((each) => pattern.test(each));
  assert.ok(line, `nothing like ${pattern} in\n${lines}`);
  return Number(/\[(\d+)\]/.exec(line)[1]);
}

async function ended(pid) {
  try {
    process.kill(pid, "SIGTERM");
  } catch {
    return;
  }
  const gone = await eventually(() => {
    try {
      process.kill(pid, 0);
      return false;
    } catch {
      return true;
    }
  }, 10);
  if (!gone) process.kill(pid, "SIGKILL");
}

// The pages of the Linux web tests, and every address asked for.
function pageServer() {
  const pages = join(here, "..", "tests", "linux", "pages");
  const asked = [];
  const http = createServer((request, response) => {
    asked.push(request.url);
    const name = new URL(request.url, "http://here").pathname.slice(1);
    if (!/^[a-z]+\.html$/.test(name) || !existsSync(join(pages, name))) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end(readFileSync(join(pages, name)));
  });
  return new Promise((resolve) =>
    http.listen(0, "127.0.0.1", () =>
      resolve({ url: (page) => `http://127.0.0.1:${http.address().port}/${page}`, asked, close: () => http.close() })));
}

// A launch, then a wait for the application to show itself when the launch answered before its window.
async function launch(agent, app) {
  const launched = await agent.json("launch_app", { app });
  return launched.pid;
}

const tasks = {
  // Type a line and save it under a new name through the Save As dialog.
  async "mousepad: type, Save As"(agent) {
    const folder = mkdtempSync(join(tmpdir(), "brivane-task-"));
    const file = join(folder, "note.txt");
    const pid = await launch(agent, "mousepad");
    try {
      await agent.call("type_text", { pid, text: "Written by an agent.\n" });
      await agent.call("menu", { pid, path: ["File", "Save As..."] });
      const dialog = await agent.json("wait_for", { pid, window_title: "Save As" });
      const fields = await agent.json("find_elements", { pid, window: dialog.window, role: "TextField" });
      const name = fields.matches.find((match) => /Name/.test(match.line) || /Name/.test(match.ancestors.join(" ")))
        ?? fields.matches[0];
      await agent.call("set_value", { pid, element: name.element, value: file });
      await agent.call("press_key", { pid, key: "return" });
      assert.ok(await eventually(() => existsSync(file) && readFileSync(file, "utf8").includes("Written by an agent.")),
        `${file} was not written`);
    } finally {
      await ended(pid);
      rmSync(folder, { recursive: true, force: true });
    }
  },

  // Fill in the order form (a text, a choice, a check box, a text area) and send it.
  async "chromium: fill in and send a form"(agent, pages) {
    const pid = await launch(agent, "chromium");
    try {
      // The new tab's page has the focus: Ctrl+L goes to the address bar.
      await agent.call("press_key", { pid, key: "ctrl+l" });
      await agent.call("type_text", { pid, text: pages.url("form.html") + "\n" });
      let [, lines] = await agent.call("get_window_state", { pid });
      if (!/Button "Send order"/.test(lines)) {
        await agent.call("wait_for", { pid, role: "Button", text: "Send order" });
        [, lines] = await agent.call("get_window_state", { pid });
      }
      await agent.call("set_value", { pid, element: numberIn(lines, /TextField "Name"/), value: "Zoë" });
      await agent.call("set_value", { pid, element: numberIn(lines, /(PopUpButton|ComboBox) "Colour"/), value: "Blue" });
      await agent.call("click", { pid, element: numberIn(lines, /CheckBox "Gift wrap"/) });
      await agent.call("set_value", { pid, element: numberIn(lines, /TextField "Notes"/), value: "Ring twice" });
      await agent.call("click", { pid, element: numberIn(lines, /Button "Send order"/) });
      const wanted = "/result.html?name=Zo%C3%AB&colour=blue&gift=on&notes=Ring+twice";
      assert.ok(await eventually(() => pages.asked.includes(wanted)), `the server was asked for ${pages.asked.join(", ")}`);
    } finally {
      await ended(pid);
    }
  },

  // 12 × 34, read back from the display by pyatspi.
  async "gnome-calculator: 12 × 34"(agent) {
    const pid = await launch(agent, "gnome-calculator");
    try {
      await agent.call("type_text", { pid, text: "12*34\n" });
      const script = join(here, "scripts", "atspi_texts.py");
      const shows = () => execFileSync("/usr/bin/python3", [script, String(pid)], { encoding: "utf8" }).split("\n");
      assert.ok(await eventually(() => shows().some((text) => text.trim() === "408")), shows().join(" | "));
    } finally {
      await ended(pid);
    }
  },

  // With the finding tools: follow a link found by its label, wait for the next page.
  async "chromium: find a link, click it, wait for the page"(agent, pages) {
    const pid = await launch(agent, "chromium");
    try {
      await agent.call("press_key", { pid, key: "ctrl+l" });
      await agent.call("type_text", { pid, text: pages.url("form.html") + "\n" });
      const link = await agent.json("wait_for", { pid, role: "Link", text: "terms" });
      await agent.call("click", { pid, element: pick(link.matches, /Link "Read the terms"/).element });
      await agent.call("wait_for", { pid, role: "Heading", text: "Terms of sale" });
      assert.ok(await eventually(() => pages.asked.includes("/second.html")), pages.asked.join(", "));
    } finally {
      await ended(pid);
    }
  },
};

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const pages = await pageServer();
const figures = Object.fromEntries(Object.keys(tasks).map((name) => [name, []]));
try {
  for (let run = 1; run <= runs; run++) {
    for (const [name, task] of Object.entries(tasks)) {
      // A server and helper of its own per task, as a host starts one per session.
      // The SDK passes on only a few variables by default; the helper needs the desktop's.
      const transport = new StdioClientTransport({ command: server, args: [], env: process.env, stderr: "inherit" });
      const client = new Client({ name: "brivane-task-bench", version: "1.0.0" });
      await client.connect(transport);
      const agent = new Agent(client);
      try {
        await task(agent, pages);
        const each = agent.figures();
        figures[name].push(each);
        console.log(`run ${run}  ${name}: ${each.calls} calls, ${each.seconds.toFixed(1)} s, ${each.characters} characters`);
      } catch (failure) {
        console.log(`run ${run}  ${name}: FAILED after ${agent.calls} calls: ${failure.message}`);
      } finally {
        await client.close();
      }
      pages.asked.length = 0;
    }
  }
} finally {
  pages.close();
}
console.log("\nmedian of the runs that succeeded:");
for (const [name, each] of Object.entries(figures)) {
  if (each.length === 0) {
    console.log(`${name}: no run succeeded`);
    continue;
  }
  console.log(`${name}: ${median(each.map((f) => f.calls))} calls, ${median(each.map((f) => f.seconds)).toFixed(1)} s, ` +
    `${median(each.map((f) => f.characters))} characters (${each.length} of ${runs} runs)`);
}
