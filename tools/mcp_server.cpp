/*
 * Turns lines of JSON-RPC from a host into helper calls, and the helper's replies into tool
 * results. A line enters through handle; answer either yields a reply that is sent on the calling
 * thread or, for tools/call, has queueCall check the call and queue it. The worker in work takes
 * one call at a time, fills in a left-out window, forwards the request and shapes the reply with
 * toolResult. The queue, the running call and the stop flag are shared by both threads under
 * lock_. finish drains the queue before it joins, so the forward and send callbacks must stay
 * usable until it returns.
 */
#include "mcp_server.h"

#include <algorithm>
#include <utility>

#include "mcp_catalogue.h"

namespace brivane::client {

using Json = nlohmann::json;

// The order matters: dispatch offers front() to a host that asks for a version not listed here.
const std::vector<std::string> supportedProtocolVersions = {"2025-06-18", "2025-03-26", "2024-11-05"};

namespace {

Json errorReply(const Json& id, int code, const std::string& message) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

Json text(const std::string& value) { return Json{{"type", "text"}, {"text", value}}; }

// Returns a pointer into the catalogue itself, not to a copy, or null when no tool has that name.
const Json* findTool(const std::string& platform, const std::string& name) {
    const Json& tools = toolCatalogue(platform);
    auto found = std::find_if(tools.begin(), tools.end(), [&](const Json& tool) { return tool.value("name", "") == name; });
    return found == tools.end() ? nullptr : &*found;
}

// A name the host sent, shortened for an error message: a name can be of any
// length, and an answer that repeats it whole can be as long.
std::string clipped(const std::string& name) {
    constexpr size_t most = 64;
    if (name.size() <= most) return name;
    // Steps back while the first byte to be cut is a UTF-8 continuation byte. For a 100-byte name
    // with a three-byte character starting at byte 63, end goes from 64 to 63 and the whole
    // character is left out.
    size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;  // not inside a character
    return name.substr(0, end) + "\u2026 (" + std::to_string(name.size()) + " bytes)";
}

// Bytes that are not valid UTF-8 are replaced when dumping; the library's default handler would
// throw instead, and the call would end without an answer.
Json compact(const Json& value) { return text(value.dump(-1, ' ', false, Json::error_handler_t::replace)); }

}  // namespace

std::string inToolTerms(std::string sentence) {
    // The helper's own clients read a window with a method of another name.
    static const std::vector<std::pair<std::string, std::string>> names = {{"computer_state", "get_window_state"}};
    // The search resumes behind the inserted name, so replaced text is never scanned again and the
    // loop ends even if a new name were to contain the old one.
    for (const auto& [theirs, ours] : names)
        for (size_t at = sentence.find(theirs); at != std::string::npos; at = sentence.find(theirs, at + ours.size()))
            sentence.replace(at, theirs.size(), ours);
    return sentence;
}

// Failures at this stage become ordinary results with "isError" set, not JSON-RPC errors, so the
// agent gets to read the sentence. They are tested from the outside in: no reply at all, a reply
// that is not a JSON object, then an error reported by the helper.
static Json toolResultWithoutNote(const std::string& tool, const HelperSession::Reply& reply) {
    if (reply.failure)
        return Json{{"content", Json::array({text("the helper is not answering: " + *reply.failure +
                                                  "; the next call starts a new helper")})},
                    {"isError", true}};
    // Parsing without exceptions gives a discarded value on bad input, which is not an object and
    // so falls into the next check.
    Json message = Json::parse(reply.line, nullptr, false);
    if (!message.is_object())
        return Json{{"content", Json::array({text("the helper sent something that is not JSON")})}, {"isError", true}};
    if (message.contains("error")) {
        std::string sentence = "the helper failed";
        if (message["error"].is_object() && message["error"].contains("message") && message["error"]["message"].is_string())
            sentence = message["error"]["message"];
        return Json{{"content", Json::array({text(inToolTerms(sentence))})}, {"isError", true}};
    }
    Json result = message.value("result", Json());
    Json content = Json::array();
    if (tool == "get_window_state" && result.is_object()) {
        // The window's lines as they are read; the other members as JSON; the picture as an image.
        Json summary = Json::object();
        for (auto& [key, value] : result.items()) {
            if (key == "tree" || key == "items") continue;
            if (key == "screenshot" && value.is_object()) {
                // The data is erased from a copy, as the image item below still takes it from
                // result. The summary keeps the picture's other members without carrying the
                // encoded image a second time as text.
                Json picture = value;
                picture.erase("data");
                summary[key] = picture;
                continue;
            }
            summary[key] = key == "notice" && value.is_string() ? Json(inToolTerms(value)) : value;
        }
        content.push_back(compact(summary));
        if (result.contains("tree") && result["tree"].is_string()) content.push_back(text(result["tree"]));
        if (result.contains("items")) content.push_back(compact(result["items"]));
        if (result.contains("screenshot") && result["screenshot"].is_object() && result["screenshot"].contains("data"))
            content.push_back(Json{{"type", "image"},
                                   {"data", result["screenshot"]["data"]},
                                   {"mimeType", result["screenshot"].value("mediaType", "image/jpeg")}});
    } else {
        content.push_back(compact(result));
        // Only a "windows" member that is present and empty brings the hint: a missing one
        // defaults to null, which does not equal an empty array.
        if ((tool == "launch_app" || tool == "open") && result.is_object() && result.value("windows", Json()) == Json::array())
            content.push_back(text("the window has not appeared yet; call list_apps in a moment"));
    }
    return Json{{"content", std::move(content)}, {"isError", false}};
}

// The restart note goes in front of whatever the call produced, errors included, so that it is
// read before any element numbers that follow.
Json toolResult(const std::string& tool, const HelperSession::Reply& reply) {
    Json result = toolResultWithoutNote(tool, reply);
    if (reply.restarted)
        result["content"].insert(result["content"].begin(),
                                 text("A new helper was started, as the last one had ended (" + *reply.restarted +
                                      "). Element numbers from earlier reads are no longer known: read the window again."));
    return result;
}

McpServer::McpServer(Forward forward, std::string version, std::string platform, Send send)
    : forward_(std::move(forward)), version_(std::move(version)), platform_(std::move(platform)), send_(std::move(send)) {
    // Started in the body, when every member is constructed, including lastReadWindow_, which is
    // declared after worker_ and used by the thread.
    worker_ = std::thread([this] { work(); });
}

McpServer::~McpServer() { finish(); }

void McpServer::finish() {
    {
        // Set under the lock so that the worker cannot test its wait condition, miss the change
        // and then sleep through the notification.
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The joinable test lets the destructor call finish again after an explicit call.
    if (worker_.joinable()) worker_.join();
}

void McpServer::handle(const std::string& line) {
    if (auto reply = answer(line)) send_(*reply);
}

// An empty return means there is nothing to send now: the line was a notification, a response, or
// a call whose reply the worker will send. The checks run in an order that decides the id of an
// error: null until the request's own id has been read and accepted, that id afterwards.
std::optional<Json> McpServer::answer(const std::string& line) {
    Json message = Json::parse(line, nullptr, false);
    if (message.is_discarded()) return errorReply(nullptr, -32700, "Parse error: the message is not JSON");
    if (message.is_array()) return errorReply(nullptr, -32600, "Invalid Request: batches are not supported");
    if (!message.is_object()) return errorReply(nullptr, -32600, "Invalid Request: the message is not an object");
    // A response from the host: this server sends no requests, so there is nothing to match.
    if (!message.contains("method") && (message.contains("result") || message.contains("error"))) return std::nullopt;
    Json id = message.contains("id") ? message["id"] : Json();
    // An id that is present but null, or fractional such as 1.5, is refused; only a message with
    // no "id" member at all goes on to count as a notification.
    bool idValid = !message.contains("id") || id.is_string() || id.is_number_integer();
    if (!idValid) return errorReply(nullptr, -32600, "Invalid Request: the id must be a string or an integer");
    // The null default lets a missing or non-string "jsonrpc" compare unequal instead of throwing.
    if (message.value("jsonrpc", Json()) != "2.0")
        return errorReply(id, -32600, "Invalid Request: \"jsonrpc\" must be \"2.0\"");
    if (!message.contains("method") || !message["method"].is_string())
        return errorReply(id, -32600, "Invalid Request: \"method\" must be a string");
    std::string method = message["method"];
    Json params = message.contains("params") ? message["params"] : Json::object();
    if (!message.contains("id")) {
        // initialized, progress and the rest need nothing; a cancellation stops its call.
        if (method == "notifications/cancelled" && params.is_object() && params.contains("requestId"))
            cancel(params["requestId"]);
        return std::nullopt;
    }
    // Tested after the notification branch, since a notification must not be answered even when
    // its params are malformed.
    if (!params.is_object()) return errorReply(id, -32602, "Invalid params: \"params\" must be an object");
    try {
        if (method == "tools/call") {
            // Its checks throw on this thread, so a bad call is answered with a protocol error at
            // once and never reaches the queue.
            queueCall(id, params);
            return std::nullopt;
        }
        return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", dispatch(id, method, params)}};
    } catch (const ProtocolError& error) {
        return errorReply(id, error.code, error.message);
    }
}

Json McpServer::dispatch(const Json&, const std::string& method, const Json& params) {
    if (method == "initialize") {
        if (!params.contains("protocolVersion") || !params["protocolVersion"].is_string())
            throw ProtocolError{-32602, "Invalid params: \"protocolVersion\" must be a string"};
        std::string asked = params["protocolVersion"];
        // A listed version is echoed; any other, say "2099-01-01", is answered with the first in
        // the list, and it is up to the host whether to go on.
        bool known = std::find(supportedProtocolVersions.begin(), supportedProtocolVersions.end(), asked) !=
                     supportedProtocolVersions.end();
        return Json{{"protocolVersion", known ? asked : supportedProtocolVersions.front()},
                    {"capabilities", {{"tools", {{"listChanged", false}}}}},
                    {"serverInfo", {{"name", "brivane-mcp"}, {"version", version_.empty() ? "0" : version_}}},
                    {"instructions", serverInstructions(platform_)}};
    }
    if (method == "ping") return Json::object();
    if (method == "tools/list") return Json{{"tools", toolCatalogue(platform_)}};
    throw ProtocolError{-32601, "Method not found: " + clipped(method)};
}

void McpServer::queueCall(const Json& id, const Json& params) {
    if (!params.contains("name") || !params["name"].is_string())
        throw ProtocolError{-32602, "Invalid params: \"name\" must be a string"};
    std::string name = params["name"];
    if (!findTool(platform_, name)) throw ProtocolError{-32602, "Unknown tool: " + clipped(name)};
    Json arguments = params.contains("arguments") ? params["arguments"] : Json::object();
    // An explicit null is taken like left-out arguments, so runCall can rely on having an object.
    if (arguments.is_null()) arguments = Json::object();
    if (!arguments.is_object()) throw ProtocolError{-32602, "Invalid params: \"arguments\" must be an object"};
    {
        std::lock_guard<std::mutex> guard(lock_);
        queue_.push_back(Call{id, name, std::move(arguments)});
    }
    wake_.notify_all();
}

void McpServer::cancel(const Json& requestId) {
    // The worker moves a call from queue_ to running_ under this same lock, so a pending call is
    // found in one place or the other. An id that matches neither, such as that of a finished
    // call, is ignored.
    std::lock_guard<std::mutex> guard(lock_);
    auto queued = std::find_if(queue_.begin(), queue_.end(), [&](const Call& call) { return call.id == requestId; });
    if (queued != queue_.end()) {
        queue_.erase(queued);  // never sent: nothing happened
        return;
    }
    if (running_ && running_->id == requestId) running_->cancelled->store(true);
}

void McpServer::work() {
    for (;;) {
        std::shared_ptr<Call> call;
        {
            std::unique_lock<std::mutex> guard(lock_);
            wake_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
            // The wait ends with an empty queue only when stopping, so calls still queued at
            // finish are run first.
            if (queue_.empty()) return;
            // Shared with running_, through which cancel reads the id and sets the flag while this
            // thread works on the arguments.
            call = std::make_shared<Call>(std::move(queue_.front()));
            queue_.pop_front();
            running_ = call;
        }
        // Runs without the lock, or the reader could neither queue nor cancel anything until the
        // helper had answered.
        Json result = runCall(*call);
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Cleared before the flag is tested below: from here on cancel can no longer find this
            // call, so a later cancellation cannot change whether the reply is sent.
            running_.reset();
        }
        // A cancelled request gets no response.
        if (!call->cancelled->load()) send_(Json{{"jsonrpc", "2.0"}, {"id", call->id}, {"result", std::move(result)}});
    }
}

namespace {

// Tools for which a left-out "window" means every window of the application,
// not the window read last: the server adds none to them.
bool windowLeftOutMeansEvery(const std::string& tool) { return tool == "find_elements" || tool == "wait_for"; }

// The window a reply's element numbers belong to, when they all belong to
// one: a read's window, the one window of a find's or a wait's matches, or
// the window a wait saw appear.
std::optional<int64_t> windowAnswered(const std::string& tool, const Json& result) {
    if (tool == "get_window_state") {
        if (result.value("window", Json()).is_number_integer()) return result["window"].get<int64_t>();
        return std::nullopt;
    }
    if (tool != "find_elements" && tool != "wait_for") return std::nullopt;
    if (!result.contains("matches")) {
        if (tool == "wait_for" && result.value("window", Json()).is_number_integer()) return result["window"].get<int64_t>();
        return std::nullopt;
    }
    // Stays empty when there are no matches, so the remembered window is kept. Matches in windows
    // 7 and 7 give 7; matches in 7 and 9 give nothing.
    std::optional<int64_t> window;
    for (const auto& match : result["matches"]) {
        if (!match.is_object() || !match.value("window", Json()).is_number_integer()) return std::nullopt;
        int64_t each = match["window"].get<int64_t>();
        if (window && *window != each) return std::nullopt;  // numbers of several windows: no one default
        window = each;
    }
    return window;
}

}  // namespace

// Fills in the window, forwards the call and learns from the reply. If a read answers with pid 40
// and window 7, a later call for pid 40 that leaves out "window" is sent with window 7, provided
// its schema has that parameter; a window the host names is left as it is.
Json McpServer::runCall(Call& call) {
    Json& arguments = call.arguments;
    const Json* tool = findTool(platform_, call.tool);
    // A tool without parameters has a schema without properties.
    bool takesWindow = tool &&
                       tool->value("inputSchema", Json::object()).value("properties", Json::object()).contains("window") &&
                       !windowLeftOutMeansEvery(call.tool);
    // Element numbers belong to one window: a call that names none acts on the
    // window this pid was last read in, not on whichever window is first.
    if (takesWindow && !arguments.contains("window") && arguments.contains("pid") && arguments["pid"].is_number_integer())
        if (auto last = lastReadWindow_.find(arguments["pid"].get<int64_t>()); last != lastReadWindow_.end())
            arguments["window"] = last->second;
    auto reply = forward_(Json{{"method", call.tool}, {"params", arguments}}, *call.cancelled);
    // Must come before the reply is examined, so that a window read by the new helper is recorded
    // after the old entries are gone.
    if (reply.restarted) lastReadWindow_.clear();  // the new helper knows no numbers
    if (!reply.failure) {
        Json message = Json::parse(reply.line, nullptr, false);
        if (message.is_object() && message.contains("result") && message["result"].is_object()) {
            const Json& result = message["result"];
            // The key is the pid the helper reports, not the one in the arguments, so a reply
            // without a pid records nothing.
            if (result.value("pid", Json()).is_number_integer())
                if (auto window = windowAnswered(call.tool, result))
                    lastReadWindow_[result["pid"].get<int64_t>()] = *window;
        }
    }
    return toolResult(call.tool, reply);
}

}  // namespace brivane::client
