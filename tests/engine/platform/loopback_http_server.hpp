#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for tests: it answers every request with one configured
// response, one connection at a time, and can hold its answers back until a test releases them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

struct http_response {
    int status = 200;
    std::string reason = "OK";
    std::string body;
};

// Opens a TCP socket bound to 127.0.0.1 on a free port; -1 when that fails.
inline int bind_loopback_socket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

class loopback_http_server {
  public:
    explicit loopback_http_server(http_response response = {}) : _response(std::move(response)) {
        _listen_fd = bind_loopback_socket(_port);
        if (_listen_fd >= 0 && ::listen(_listen_fd, 16) == 0) {
            _thread = std::thread([this] { serve(); });
        }
    }

    ~loopback_http_server() {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
            _holding = false;
        }
        _released.notify_all();
        if (_thread.joinable()) {
            _thread.join();
        }
        if (_listen_fd >= 0) {
            ::close(_listen_fd);
        }
    }

    loopback_http_server(const loopback_http_server&) = delete;
    loopback_http_server& operator=(const loopback_http_server&) = delete;

    /// True when the server listens.
    bool running() const { return _thread.joinable(); }
    int port() const { return _port; }
    /// "http://127.0.0.1:<port><path>".
    std::string url(std::string_view path = "/") const {
        return "http://127.0.0.1:" + std::to_string(_port) + std::string(path);
    }

    void set_response(http_response response) {
        std::lock_guard lock(_mutex);
        _response = std::move(response);
    }

    /// From now on, requests are read but answered only after `release`.
    void hold() {
        std::lock_guard lock(_mutex);
        _holding = true;
    }
    void release() {
        {
            std::lock_guard lock(_mutex);
            _holding = false;
        }
        _released.notify_all();
    }

    /// The request lines received so far ("GET /path HTTP/1.1"), in order.
    std::vector<std::string> request_lines() const {
        std::lock_guard lock(_mutex);
        return _request_lines;
    }
    /// How many requests have been received (answered or held).
    std::size_t request_count() const {
        std::lock_guard lock(_mutex);
        return _request_lines.size();
    }

  private:
    bool stopping() {
        std::lock_guard lock(_mutex);
        return _stopping;
    }

    void serve() {
        while (!stopping()) {
            pollfd waiting{_listen_fd, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) {
                continue;
            }
            const int client = ::accept4(_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            answer(client);
            ::close(client);
        }
    }

    void answer(int client) {
        std::string request;
        char buffer[4096];
        // Reads the head of the request; a GET has no body.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd readable{client, POLLIN, 0};
            if (::poll(&readable, 1, 5000) <= 0) {
                return;
            }
            const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0) {
                return;
            }
            request.append(buffer, static_cast<std::size_t>(got));
        }
        http_response response;
        {
            std::unique_lock lock(_mutex);
            _request_lines.push_back(request.substr(0, request.find("\r\n")));
            _released.wait(lock, [this] { return !_holding || _stopping; });
            if (_stopping) {
                return;
            }
            response = _response;
        }
        const bool without_body = response.status == 204 || response.status == 304;
        std::string reply = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason +
                            "\r\nConnection: close\r\n";
        if (!without_body) {
            reply += "Content-Type: text/plain\r\nContent-Length: " +
                     std::to_string(response.body.size()) + "\r\n\r\n" + response.body;
        } else {
            reply += "\r\n";
        }
        std::size_t sent = 0;
        while (sent < reply.size()) {
            const ssize_t put =
                ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (put <= 0) {
                return;
            }
            sent += static_cast<std::size_t>(put);
        }
    }

    mutable std::mutex _mutex;
    std::condition_variable _released;
    http_response _response;
    std::vector<std::string> _request_lines;
    bool _holding = false;
    bool _stopping = false;
    int _listen_fd = -1;
    int _port = 0;
    std::thread _thread;
};

/// A loopback port where nothing listens: the socket is bound (so no one else takes the port)
/// but never listens, so every connection to it is refused at once.
class closed_loopback_port {
  public:
    closed_loopback_port() { _fd = bind_loopback_socket(_port); }
    ~closed_loopback_port() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    closed_loopback_port(const closed_loopback_port&) = delete;
    closed_loopback_port& operator=(const closed_loopback_port&) = delete;

    bool valid() const { return _fd >= 0; }
    int port() const { return _port; }
    std::string url(std::string_view path = "/") const {
        return "http://127.0.0.1:" + std::to_string(_port) + std::string(path);
    }

  private:
    int _fd = -1;
    int _port = 0;
};

}  // namespace test_support
