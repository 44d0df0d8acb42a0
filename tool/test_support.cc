// Test helpers for vmftool.
#include "tool/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "compiler/format/catalogue.h"

namespace vmx::tool::testing {
namespace {

// Draws an index uniformly from 0 to size - 1, so `from` must not be empty.
template <typename T>
const T& pick(std::mt19937& rng, const std::vector<T>& from) {
  return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
}

// Both bounds are inclusive: between(rng, 1, 4) can return 1, 2, 3 or 4.
int between(std::mt19937& rng, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// Draws 1 to 100, so chance(rng, 40) is true for 40 of the 100 outcomes; 0 is never true and 100
// always is.
bool chance(std::mt19937& rng, int percent) { return between(rng, 1, 100) <= percent; }

// Integer texts: plain, wrapped, out of a byte's range, and texts the reader reads otherwise.
std::string int_text(std::mt19937& rng) {
  static const std::vector<std::string> kAwkward = {
      "0",          "1",          "-1",   "255", "256",  "300", "65535", "65536", "-2147483648",
      "2147483647", "4294967297", "12.7", "1e3", "12px", "abc", " +7 ",  "010",   "0x1F"};
  // Otherwise the full 32-bit draw is cast to int32_t, which covers negative values as well as
  // positive ones.
  if (chance(rng, 40)) return pick(rng, kAwkward);
  return std::to_string(int32_t(rng()));
}

std::string float_text(std::mt19937& rng) {
  static const std::vector<std::string> kAwkward = {
      "0.1",   "-0",    "1d2",          ".5",
      "1,5",   "inf",   "1e39",         "-1e39",
      "1e999", "1e-50", "3.4028235e38", "0.30000000000000004",
      "2.5",   "15",    "-7.25e-3",     "123456789.123456789"};
  if (chance(rng, 50)) return pick(rng, kAwkward);
  char buffer[64];
  double v = std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
  // The precision runs from 1 to 17 significant digits, so the same value can come out short or at
  // full length; with precision 1, -412345.6 prints as "-4e+05".
  std::snprintf(buffer, sizeof buffer, "%.*g", between(rng, 1, 17), v);
  return buffer;
}

std::string colour_text(std::mt19937& rng) {
  // Gives 0 to 4 comma-separated numbers, so the result may be empty; 15% of the numbers fall
  // outside 0..255.
  int count = between(rng, 0, 4);
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i) s += chance(rng, 10) ? ", " : ",";
    s += chance(rng, 15) ? std::to_string(between(rng, -300, 600))
                         : std::to_string(between(rng, 0, 255));
  }
  if (chance(rng, 5)) s += " ,9";  // reading stops at the blank before the comma
  return s;
}

// Texts with what TinyXML condenses, decodes or passes through: blanks, markup, bytes of a
// multibyte code page, UTF-8.
std::string any_text(std::mt19937& rng, int min_length, int max_length) {
  static const std::vector<std::string> kPieces = {
      "a",  "Z", "7", " ",        "  ",           "\t",    "\n", "<", "&",
      "\"", "'", ">", "\xb3\xa1", "\xe5\x9c\xba", "frame", "-",  ",", "\xff"};
  std::string s;
  int length = between(rng, min_length, max_length);
  while (int(s.size()) < length) s += pick(rng, kPieces);
  return s;
}

// Only the text is escaped; `name` must already be a valid element name.
std::string element_text(const std::string& name, const std::string& text) {
  return "<" + name + ">" + escape(text) + "</" + name + ">";
}

// `keep` asks for values that still leave the action in place. A required text is then never empty
// or all blanks, and choice values always come from the catalogue or a number.
std::string param_text(const format::Param& p, std::mt19937& rng, bool keep) {
  switch (p.kind) {
    case format::Kind::kInt:
      return int_text(rng);
    case format::Kind::kFloat:
      return float_text(rng);
    case format::Kind::kColour:
      return colour_text(rng);
    case format::Kind::kText: {
      int min = keep && p.required ? 1 : 0;
      std::string text =
          p.storage == format::Storage::kText ? any_text(rng, min, 40) : any_text(rng, min, 80);
      // Blanks alone are condensed away, which would drop a required text.
      if (keep && p.required && text.find_first_not_of(" \t\n") == std::string::npos) text += "x";
      return text;
    }
    case format::Kind::kIntList:
      // Integer lists use the same comma-separated form as colours, out-of-range numbers included.
      return colour_text(rng);
    case format::Kind::kChoice: {
      if (chance(rng, 15)) return std::to_string(between(rng, 1, 65535));
      // Names or numbers outside the catalogue's choices appear only when `keep` is false.
      if (!keep && chance(rng, 5)) return chance(rng, 50) ? "unknown" : "65536";
      std::string name(p.choices[size_t(between(rng, 0, int(p.choices.size()) - 1))].name);
      // Upper-casing the catalogue name tests that names are matched regardless of case.
      if (chance(rng, 30))
        for (char& c : name) c = char(std::toupper(c));
      return name;
    }
    default:
      return "";
  }
}

std::string kernel_text(int side, std::mt19937& rng, bool keep) {
  int cells = side * side;
  // With side 3 there are 9 cells, and the text holds 8, 11 or 9 values. When `keep` is set, the
  // first chance() is not drawn at all, so the random sequence differs between modes.
  int count = !keep && chance(rng, 10) ? cells - 1 : chance(rng, 10) ? cells + 2 : cells;
  std::string s;
  for (int i = 0; i < count; ++i) s += (i ? "," : "") + int_text(rng);
  return s;
}

}  // namespace

Run run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
        const std::string& input) {
  int in[2], out[2], err[2];
  // A failed pipe() yields status -2000 with no child started.
  if (pipe(in) || pipe(out) || pipe(err)) return {-2000, "", ""};
  pid_t pid = fork();
  // In the child, the pipe ends are placed on standard input, output and error. All six originals
  // are closed, so the parent's reads see end-of-file once the child exits. A failed chdir or
  // execv exits with 127. execv does no PATH search, so `program` must be a path.
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent closes the child's ends; otherwise the output pipes would never report end-of-file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Feed the input and drain both outputs together, so that no pipe fills while another waits.
  Run result{0, "", ""};
  size_t written = 0;
  // With no input, standard input is closed at once so the child reads end-of-file at once.
  if (input.empty()) close(in[1]);
  bool in_open = !input.empty(), out_open = true, err_open = true;
  // Non-blocking, so a write into a full pipe returns a partial count instead of stalling the
  // loop.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  while (out_open || err_open || in_open) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    // An fd of -1 makes poll() skip that entry.
    if (!out_open) fds[0].fd = -1;
    if (!err_open) fds[1].fd = -1;
    if (!in_open) fds[2].fd = -1;
    // A 60-second silence or a poll error ends the loop. Whatever was read so far is kept, and the
    // child is still waited for.
    if (poll(fds, 3, 60000) <= 0) break;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      // Zero bytes means end-of-file, and a negative count an error; either way that stream is no
      // longer polled.
      if (n <= 0) {
        (i == 0 ? out_open : err_open) = false;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buffer, size_t(n));
    }
    if (in_open && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += size_t(n);
      // A write error stops the feeding, as does a complete write; closing the pipe gives the
      // child end-of-file.
      if (n < 0 || written == input.size()) {
        close(in[1]);
        in_open = false;
      }
    }
  }
  // Reached only when the loop ended early while input was still being fed.
  if (in_open) close(in[1]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gets -1000 minus the signal number, so SIGKILL (9) gives -1009.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
  return result;
}

Run vmftool(const std::vector<std::string>& args, const std::string& cwd,
            const std::string& input) {
  // VMFTOOL_PATH and VMXMK_PATH come from the build, as paths to the built programs.
  return run(VMFTOOL_PATH, args, cwd, input);
}

Run vmxmk(const std::vector<std::string>& args, const std::string& cwd) {
  return run(VMXMK_PATH, args, cwd);
}

int compile(const std::string& dir, const std::string& xml, const std::string* photo) {
  // A file that cannot be opened is skipped without any report, so vmxmk's status is the only sign
  // of it.
  auto write = [](const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  write(dir + "/frame.xml", xml);
  std::vector<std::string> args = {"-if", dir + "/frame.xml", "-o", dir + "/frame.vmf"};
  if (photo) {
    write(dir + "/frame.photo", *photo);
    // An empty photo string is still passed with -ii, as a file of zero bytes.
    args.insert(args.end(), {"-ii", dir + "/frame.photo"});
  }
  return vmxmk(args).status;
}

std::string escape(const std::string& text) {
  std::string s;
  for (char c : text) {
    // Only characters that would end content or a double-quoted attribute are replaced; '>' and
    // '\'' pass unchanged.
    switch (c) {
      case '<':
        s += "&lt;";
        break;
      case '&':
        s += "&amp;";
        break;
      case '"':
        s += "&quot;";
        break;
      default:
        s += c;
    }
  }
  return s;
}

std::string action_element(const std::string& name, int32_t id, std::mt19937& rng, Values values) {
  bool plain = values == Values::kPlain;
  bool keep = values != Values::kAny;
  // The result is dereferenced, so `name` must be in the catalogue.
  const format::Action* action = format::find_action(name);
  std::string attributes = " name=\"" + name + "\" id=\"" + std::to_string(id) + "\"";
  std::string body;
  std::string open_group;
  int side = 1;
  // Params are walked in catalogue order. A path such as "group/leaf" puts the leaf inside a group
  // element, and consecutive params of one group share that element, which is closed when the
  // group changes.
  for (const format::Param& p : action->params) {
    std::string path = p.path;
    size_t slash = path.find('/');
    std::string group = slash == std::string::npos ? "" : path.substr(0, slash);
    std::string leaf = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (group != open_group) {
      if (!open_group.empty()) body += "</" + open_group + ">";
      open_group.clear();
      // A brush is sometimes absent, so that its bytes stay 0.
      if (!group.empty() && (plain || chance(rng, 75))) {
        body += "<" + group + ">";
        open_group = group;
      }
    }
    // Params of a group that was left out are skipped with it.
    if (!group.empty() && open_group.empty()) continue;

    std::string text;
    if (p.kind == format::Kind::kKernel) {
      // `side` comes from the KSize param if it came earlier; otherwise it stays 1, a one-cell
      // kernel.
      text = plain ? kernel_text(side, rng, true) : kernel_text(side, rng, keep);
    } else if (std::string_view(p.path) == "KSize") {
      side = plain ? 3 : between(rng, 1, 4);
      // One time in five the size is written negative, while the kernel that follows is still
      // sized for the positive side.
      text = std::to_string(chance(rng, 20) ? -side : side);
    } else if (plain) {
      // Only what the action needs to be kept.
      if (p.kind == format::Kind::kChoice)
        text = std::string(p.choices[0].name);
      else if (p.kind == format::Kind::kText && p.required)
        text = "Text";
      else
        continue;
    } else if (!p.required && chance(rng, 25)) {
      continue;  // absent: the default
    } else {
      text = param_text(p, rng, keep);
    }
    if (p.where == format::Where::kAttribute)
      attributes += " " + leaf + "=\"" + escape(text) + "\"";
    else
      body += element_text(leaf, text);
  }
  if (!open_group.empty()) body += "</" + open_group + ">";
  // An action with no body is written as a self-closing element.
  return "<action" + attributes + (body.empty() ? "/>" : ">" + body + "</action>");
}

std::string random_definition(std::mt19937& rng) {
  std::vector<int32_t> ids;
  std::string actions;
  for (int i = between(rng, 1, 8); i > 0; --i) {
    auto all = format::actions();
    const format::Action& a = all[size_t(between(rng, 0, int(all.size()) - 1))];
    // Ids run from -5 to 60, and 0 is moved to 1. One draw in ten repeats the previous id, which
    // puts duplicate ids in the definition.
    int32_t id = chance(rng, 10) && !ids.empty() ? ids.back() : between(rng, -5, 60);
    if (id == 0) id = 1;
    ids.push_back(id);
    actions += action_element(std::string(a.name), id, rng, Values::kAny) + "\n";
  }
  std::string elements;
  for (int i = between(rng, 1, 6); i > 0; --i) {
    std::string e = "<element";
    for (const char* name : {"left", "top", "width", "height", "frame_index", "frame_delay",
                             "photo_index", "first_op"}) {
      // Width and height are always written, and 95% of the time as 1 to 4000. The other
      // attributes are left out 40% of the time.
      bool size = std::strcmp(name, "width") == 0 || std::strcmp(name, "height") == 0;
      if (!size && chance(rng, 40)) continue;
      std::string value =
          size && chance(rng, 95) ? std::to_string(between(rng, 1, 4000)) : int_text(rng);
      e += " " + std::string(name) + "=\"" + escape(value) + "\"";
    }
    std::string list;
    // One element in about 33 gets a list of 230 tokens instead of 0 to 6.
    int count = chance(rng, 3) ? 230 : between(rng, 0, 6);
    for (int k = 0; k < count; ++k) {
      // Most tokens name an id that was generated; the rest are numbers from -9 to 99, which may
      // match no action.
      std::string token = chance(rng, 80) && !ids.empty() ? std::to_string(pick(rng, ids))
                                                          : std::to_string(between(rng, -9, 99));
      if (chance(rng, 3)) token = std::string(48, '0') + "12";  // longer than the token area
      list += (k ? "," : "") + token;
    }
    // An empty list is written as actions="" half the time and omitted otherwise.
    if (!list.empty() || chance(rng, 50)) e += " actions=\"" + list + "\"";
    elements += e + "/>\n";
  }
  std::string header = "<version>1</version>";
  for (const char* name : {"image_width", "image_height", "frame_count"})
    if (chance(rng, 60)) header += element_text(name, int_text(rng));
  for (const char* name : {"name", "author", "email"})
    if (chance(rng, 70)) header += element_text(name, any_text(rng, 1, 120));
  return "<frame>\n<header>" + header + "</header>\n<elements>\n" + elements +
         "</elements>\n<actions>\n" + actions + "</actions>\n</frame>\n";
}

std::string every_action_definition(std::mt19937& rng, Values values) {
  std::string actions, ids;
  int32_t id = 0;
  for (const format::Action& a : format::actions()) {
    // Ids run 1, 2, 3 and so on in catalogue order, and the one element lists them in the same
    // order, e.g. "1,2,3".
    actions += action_element(std::string(a.name), ++id, rng, values) + "\n";
    ids += (id > 1 ? "," : "") + std::to_string(id);
  }
  return "<frame>\n<header><version>1</version><name>every action</name></header>\n"
         "<elements><element width=\"100\" height=\"80\" actions=\"" +
         ids + "\"/></elements>\n<actions>\n" + actions + "</actions>\n</frame>\n";
}

std::string random_bytes(std::mt19937& rng, size_t size) {
  std::string s(size, '\0');
  // Each byte is the low 8 bits of one draw; size 0 gives an empty string.
  for (char& c : s) c = char(rng());
  return s;
}

}  // namespace vmx::tool::testing
