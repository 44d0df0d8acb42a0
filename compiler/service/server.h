// The loopback request server for numbered jobs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "compiler/service/settings.h"

namespace vmx {

class Log;

struct ServerOptions {
  // How long an accepted client may take to send its request. A client that stays silent longer
  // is answered as an empty request; meanwhile the others are read and served (RequestQueue).
  std::chrono::milliseconds receive_timeout{5000};
  // How long the files that jobs displaced are kept for reuse once no job has been answered (see
  // SparePool), so that a server at rest leaves only frames in its folders.
  std::chrono::milliseconds spare_linger{1000};
  // Called once the socket listens, with the port it is bound to (a listen_port of 0 lets the
  // system choose one, which is how tests find a free port).
  std::function<void(uint16_t port)> on_listening;
  // Connections held at most (see connection_bounds in server.cc); 0 takes as many as the
  // descriptor limit allows, which is what the program does. Half of them may wait for their
  // requests at once.
  size_t max_connections = 0;
};

// Serves requests on 127.0.0.1:listen_port (or on the socket a service manager handed over, see
// listen_socket.h) until "quit", compiling up to `settings.workers` jobs at once (see JobPool);
// "quit" is answered once every earlier job has been. Returns 0 then, 6 when the socket cannot be
// created (or the one handed over is unusable), 7 when it cannot be bound or cannot listen.
// `settings` is the server's own: a limits request changes it for every job that arrives later.
int32_t run_request_server(Settings settings, Log& log, const ServerOptions& options = {});

}  // namespace vmx
