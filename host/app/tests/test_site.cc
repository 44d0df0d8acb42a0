// A local web site for the desktop tests, on 127.0.0.1 only, on two ports: two origins.
//
// "/never.png" never answers, so a page showing it never completes; "/frame.html" answers once
// the release file exists; a path naming a file under ROOT serves that file; any other path
// serves a page with that image and that frame.
//
// Usage: test_site PORT_FILE RELEASE_FILE [ROOT]
// Writes the two ports, one per line, to PORT_FILE.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr char kPage[] =
    "<!DOCTYPE html><html><body style=\"margin:0\">"
    "<img src=\"/never.png\" style=\"position:absolute;left:0;top:400px\">"
    "<iframe src=\"/frame.html\" style=\"position:absolute;left:0;top:300px;border:0\"></iframe>"
    "</body></html>";
constexpr char kFrame[] = "<!DOCTYPE html><html><body>frame</body></html>";

std::string ContentType(const std::string& path) {
  if (path.ends_with(".js")) return "text/javascript; charset=utf-8";
  return "text/html; charset=utf-8";
}

// The file under `root` that `path` names; false when there is none (or the path leaves root).
bool ReadUnder(const std::string& root, const std::string& path, std::string* body) {
  if (root.empty() || path.find("..") != std::string::npos) return false;
  std::ifstream file(root + path, std::ios::binary);
  struct stat info;
  if (!file || stat((root + path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::ostringstream text;
  text << file.rdbuf();
  *body = text.str();
  return true;
}

void Serve(int client, std::string release_file, std::string root) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    ssize_t n = read(client, buffer, sizeof buffer);
    if (n <= 0) {
      close(client);
      return;
    }
    request.append(buffer, static_cast<size_t>(n));
  }
  size_t start = request.find(' ') + 1;
  std::string path = request.substr(start, request.find(' ', start) - start);
  path = path.substr(0, path.find_first_of("?#"));
  if (path == "/never.png") {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));  // until the test ends us
  }
  std::string body = kPage;
  std::string type = "text/html; charset=utf-8";
  if (path == "/frame.html") {
    struct stat info;
    while (stat(release_file.c_str(), &info) != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    body = kFrame;
  } else if (ReadUnder(root, path, &body)) {
    type = ContentType(path);
  }
  std::string response = "HTTP/1.0 200 OK\r\nContent-Type: " + type +
                         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  for (size_t sent = 0; sent < response.size();) {
    ssize_t n = write(client, response.data() + sent, response.size() - sent);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  close(client);
}

// A listening socket on 127.0.0.1 and a port of the system's choice; -1 on failure.
int Listen(int* port) {
  int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(server, 16) != 0 ||
      getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return -1;
  }
  *port = ntohs(address.sin_port);
  return server;
}

void AcceptForever(int server, std::string release_file, std::string root) {
  for (;;) {
    int client = accept(server, nullptr, nullptr);
    if (client < 0) continue;
    std::thread(Serve, client, release_file, root).detach();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: test_site PORT_FILE RELEASE_FILE [ROOT]\n");
    return 2;
  }
  std::string root = argc == 4 ? argv[3] : "";
  int ports[2];
  int servers[2];
  for (int i = 0; i < 2; ++i) {
    servers[i] = Listen(&ports[i]);
    if (servers[i] < 0) {
      std::perror("test_site");
      return 1;
    }
  }
  // Written to a temporary name first, so the test never reads half a number.
  std::string port_file = argv[1];
  FILE* out = std::fopen((port_file + ".part").c_str(), "w");
  if (!out) return 1;
  std::fprintf(out, "%d\n%d\n", ports[0], ports[1]);
  std::fclose(out);
  std::rename((port_file + ".part").c_str(), port_file.c_str());

  std::thread(AcceptForever, servers[1], std::string(argv[2]), root).detach();
  AcceptForever(servers[0], argv[2], root);
}
