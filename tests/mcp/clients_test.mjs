// Two MCP clients that nobody here wrote drive brivane-mcp on the demo
// desktop: the official TypeScript SDK's client, then the MCP Inspector's
// command-line mode. Usage: node clients_test.mjs PATH/TO/brivane-mcp
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import Ajv from "ajv";

const server = process.argv[2];
assert.ok(server, "give the path of brivane-mcp");
const environment = { ...process.env, BRIVANE_PLATFORM: "sim" };
// One tool per helper method, named as the helper's list names them.
const here = dirname(fileURLToPath(import.meta.url));
const methodList = readFileSync(join(here, "..", "..", "src", "service", "method_names.h"), "utf8");
const methods = [...methodList.slice(methodList.indexOf("methodNames")).matchAll(/"([a-z_]+)"/g)].map((m) => m[1]);
assert.ok(methods.includes("get_window_state"), "the method list was read");

function isJpeg(base64) {
  const bytes = Buffer.from(base64, "base64");
  return bytes.length > 4 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff &&
    bytes[bytes.length - 2] === 0xff && bytes[bytes.length - 1] === 0xd9;
}

async function sdkClient() {
  const transport = new StdioClientTransport({ command: server, args: [], env: environment, stderr: "inherit" });
  const client = new Client({ name: "brivane-test", version: "1.0.0" });
  await client.connect(transport);
  try {
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((tool) => tool.name), methods);
    const ajv = new Ajv({ strict: false });
    for (const tool of tools) {
      assert.ok(ajv.validateSchema(tool.inputSchema), `${tool.name}: ${ajv.errorsText()}`);
      ajv.compile(tool.inputSchema);
    }

    const apps = await client.callTool({ name: "list_apps", arguments: {} });
    assert.equal(apps.isError, false);
    const listed = JSON.parse(apps.content[0].text);
    assert.ok(listed.some((app) => app.pid === 500), apps.content[0].text);

    const state = await client.callTool({ name: "get_window_state", arguments: { pid: 500, screenshot: true } });
    assert.equal(state.isError, false);
    const image = state.content.find((item) => item.type === "image");
    assert.ok(image, "the screenshot is an image item");
    assert.equal(image.mimeType, "image/jpeg");
    assert.ok(isJpeg(image.data), "the image decodes as JPEG");
    const lines = state.content.find((item) => item.type === "text" && item.text.startsWith("[0] "));
    assert.ok(lines, "the window's lines are a text item");
    const save = /\[(\d+)\] Button "Save"/.exec(lines.text);
    assert.ok(save, lines.text);

    const clicked = await client.callTool({ name: "click", arguments: { pid: 500, element: Number(save[1]) } });
    assert.equal(clicked.isError, false, JSON.stringify(clicked));
    const refused = await client.callTool({ name: "click", arguments: { pid: 500, element: 999 } });
    assert.equal(refused.isError, true);
    assert.match(refused.content[0].text, /999/);

    // A find's numbers are clicked as a read's are.
    const found = await client.callTool({ name: "find_elements", arguments: { pid: 500, role: "Button", text: "save" } });
    assert.equal(found.isError, false, JSON.stringify(found));
    const matches = JSON.parse(found.content[0].text).matches;
    assert.ok(matches.length > 0 && matches.every((match) => /Button "Save/.test(match.line)), found.content[0].text);
    const pressed = await client.callTool({ name: "click", arguments: { pid: 500, element: matches[0].element } });
    assert.equal(pressed.isError, false, JSON.stringify(pressed));
  } finally {
    await client.close();
  }
}

// The SDK's own ping and cancellation against a stand-in helper that holds a
// click until the test lets it go (tests/mcp/held_helper.py).
async function sdkWhileACallRuns() {
  const held = join(here, "held_helper.py");
  const transport = new StdioClientTransport({ command: server, args: ["--helper", held], env: environment,
    stderr: "inherit" });
  const client = new Client({ name: "brivane-test", version: "1.0.0" });
  await client.connect(transport);
  const folder = mkdtempSync(join(tmpdir(), "brivane-held-"));
  try {
    const hold = join(folder, "release");
    const abort = new AbortController();
    const click = client.callTool({ name: "click", arguments: { pid: 1, element: 1, hold } }, undefined,
      { signal: abort.signal });
    await client.ping();  // answered while the click is held
    const listed = await client.listTools();
    assert.equal(listed.tools.length, methods.length);
    abort.abort();
    await assert.rejects(click);
    writeFileSync(hold, "go");
    // The click's late answer is not taken for this call's.
    const apps = await client.callTool({ name: "list_apps", arguments: {} });
    assert.equal(apps.isError, false);
    assert.match(apps.content[0].text, /list_apps/);
  } finally {
    await client.close();
    rmSync(folder, { recursive: true, force: true });
  }
}

// One call per run of the inspector, each with a helper of its own. The
// inspector exits with a failure status when a tool reports an error; its
// output is the result all the same.
function inspector(...args) {
  const bin = join(dirname(fileURLToPath(import.meta.url)), "node_modules", ".bin", "mcp-inspector");
  try {
    return JSON.parse(execFileSync(bin, ["--cli", "-e", "BRIVANE_PLATFORM=sim", server, ...args],
      { encoding: "utf8", env: environment, timeout: 60000, stdio: ["ignore", "pipe", "pipe"] }));
  } catch (failure) {
    if (failure.stdout) return JSON.parse(failure.stdout);
    throw failure;
  }
}

function inspectorCli() {
  assert.deepEqual(inspector("--method", "tools/list").tools.map((tool) => tool.name), methods);
  const apps = inspector("--method", "tools/call", "--tool-name", "list_apps");
  assert.equal(apps.isError, false);
  const state = inspector("--method", "tools/call", "--tool-name", "get_window_state",
    "--tool-arg", "pid=500", "--tool-arg", "screenshot=true");
  assert.equal(state.isError, false, JSON.stringify(state).slice(0, 400));
  assert.ok(state.content.some((item) => item.type === "image" && isJpeg(item.data)));
  // A fresh helper knows no element numbers yet: a point in the window.
  const clicked = inspector("--method", "tools/call", "--tool-name", "click", "--tool-arg", "pid=500",
    "--tool-arg", "x=20", "--tool-arg", "y=20");
  assert.equal(clicked.isError, false, JSON.stringify(clicked));
  const refused = inspector("--method", "tools/call", "--tool-name", "click", "--tool-arg", "pid=500",
    "--tool-arg", "element=999");
  assert.equal(refused.isError, true);
}

await sdkClient();
console.log("SDK client: ok");
await sdkWhileACallRuns();
console.log("SDK client during a held call: ok");
inspectorCli();
console.log("Inspector command line: ok");
