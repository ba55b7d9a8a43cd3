// A web server for the browser tests, on 127.0.0.1 and a free port: serves
// the files of tests/linux/pages, and "/slow.html", whose page starts at once
// and finishes loading only after `slowSeconds`.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace brivane::linux_test {

// Serves pages to a browser from inside the test process. Construction opens a listening socket on
// the loopback address, learns which port the kernel picked and starts a thread that accepts
// connections; destruction stops that thread. Each accepted connection goes to a detached thread,
// which reads one request, answers it and closes the socket, using only the descriptor it was
// given. The port stays 0 when setup fails, so running() has to be checked before url() is used.
class PageServer {
public:
    static constexpr double slowSeconds = 3;

    PageServer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The zeroed address asks bind for port 0, meaning a free one, and getsockname then writes
        // the real port into the same struct. A failed step returns before the thread starts.
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~PageServer() {
        // The flag goes first: shutdown wakes the accept blocked in serve(), which must then find
        // it set. The descriptor is closed only after the join, so its number cannot be reused
        // while serve() still holds it.
        stopping_ = true;
        if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) close(listener_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + path; }
    bool running() const { return port_ != 0; }

private:
    void serve() {
        while (!stopping_) {
            int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            // One connection at a time, each on its own thread so a slow page holds no other.
            std::thread([client] { answer(client); }).detach();
        }
    }
    static void send(int client, const std::string& text) {
        size_t sent = 0;
        while (sent < text.size()) {
            // A browser that hangs up early gives an error here instead of a SIGPIPE that would
            // end the test process.
            ssize_t n = ::send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += size_t(n);
        }
    }
    static void answer(int client) {
        std::string request;
        char buffer[2048];
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, size_t(n));
        }
        std::string path;
        // For "GET /form.html HTTP/1.1" the space is at 14, so 9 characters from 5 give
        // "form.html". Any other request leaves the path empty and gets a 404.
        if (request.rfind("GET /", 0) == 0) path = request.substr(5, request.find(' ', 5) - 5);
        path = path.substr(0, path.find('?'));
        // With no Content-Length, the body ends when the socket closes, so the slow page counts as
        // loading until then.
        const std::string html = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n";
        if (path == "slow.html") {
            send(client, html + "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Slow page</title>"
                                "</head><body><h1>Slow page</h1><p>Loading");
            std::this_thread::sleep_for(std::chrono::duration<double>(slowSeconds));
            send(client, " done.</p><h2>Loaded at last</h2></body></html>");
        } else if (path.find('/') == std::string::npos && path.find("..") == std::string::npos && !path.empty()) {
            std::ifstream file(std::string(BRIVANE_TEST_PAGES_DIR) + "/" + path, std::ios::binary);
            if (file) send(client, html + std::string(std::istreambuf_iterator<char>(file), {}));
            else send(client, "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n");
        } else {
            send(client, "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n");
        }
        close(client);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace brivane::linux_test
