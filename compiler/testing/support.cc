// Test helpers for the compiler tree.
#include "compiler/testing/support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace vmx::testing {

// Replaces the whole file, creating it when absent, and writes the bytes unchanged.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Reads the file byte for byte; a missing or empty file gives an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::string s = read_file(path);
  return {s.begin(), s.end()};
}

std::string many_actions(size_t actions) {
  const std::string action = "<action name='negative' id='9'/>";
  std::string xml = "<frame><header><version>1</version></header><elements>"
                    "<element left='1' top='2' width='30' height='40'/></elements><actions>";
  // One reserve for the whole text; the extra 32 bytes cover the 18 of the closing tags.
  xml.reserve(xml.size() + actions * action.size() + 32);
  for (size_t i = 0; i < actions; ++i) xml += action;
  return xml + "</actions></frame>";
}

void limit_address_space(size_t bytes) {
  // Soft and hard limits are both set, so the process cannot raise its own limit again.
  rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_AS, &limit);
}

std::unique_ptr<TiXmlDocument> parse(const std::string& xml) {
  auto doc = std::make_unique<TiXmlDocument>();
  doc->Parse(xml.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  // The document is returned even after an error, so a failing test can still look at it.
  EXPECT_FALSE(doc->Error()) << doc->ErrorDesc() << " in " << xml;
  return doc;
}

const TiXmlElement& root(const TiXmlDocument& doc) {
  // A document without any element yields this static element, so callers always get a reference.
  static const TiXmlElement empty("empty");
  const TiXmlElement* e = doc.FirstChildElement();
  return e ? *e : empty;
}

std::string definition(const std::string& elements, const std::string& actions,
                       const std::string& header_extra) {
  return "<frame><header><version>1</version>" + header_extra + "</header><elements>" + elements +
         "</elements><actions>" + actions + "</actions></frame>";
}

RunResult run_vmxmk(const std::vector<std::string>& args, const std::string& cwd,
                    const std::string& argv0, long file_size_limit) {
  int fds[2];
  if (pipe(fds) != 0) return {-2000, ""};
  pid_t pid = fork();
  if (pid == 0) {
    // Standard output goes to the pipe. Both pipe ends are closed, so fd 1 is the child's only
    // write end.
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    if (file_size_limit >= 0) {
      // An ignored SIGXFSZ would survive execv. The default disposition leaves the choice to
      // vmxmk.
      std::signal(SIGXFSZ, SIG_DFL);
      rlimit limit{rlim_t(file_size_limit), rlim_t(file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VMXMK_PATH, argv.data());
    _exit(127);
  }
  // Without closing its write end, the parent's read would never see end of file.
  close(fds[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The exit byte is read as signed, so exit(-1) gives -1. SIGKILL gives -1000 - 9 = -1009.
  int code = WIFEXITED(status) ? int(int8_t(WEXITSTATUS(status))) : -1000 - WTERMSIG(status);
  return {code, output};
}

std::vector<uint8_t> unscrambled(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  std::vector<uint8_t> out = bytes;
  // Bytes past the end of the data are skipped, and from >= to returns an unchanged copy.
  for (size_t i = from; i < to && i < out.size(); ++i) out[i] ^= 0x5A;
  return out;
}

}  // namespace vmx::testing
