// Helpers for vmftool's tests: running the built programs, and definitions generated from the
// catalogue (every action, every kind of value, the awkward texts and numbers included).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vmx::tool::testing {

struct Run {
  int status;  // exit status; -1000 - signal when killed
  std::string out;
  std::string err;
};

// Runs a program with the arguments in `cwd`, with `input` on its standard input.
Run run(const std::string& program, const std::vector<std::string>& args,
        const std::string& cwd = ".", const std::string& input = "");
Run vmftool(const std::vector<std::string>& args, const std::string& cwd = ".",
            const std::string& input = "");
Run vmxmk(const std::vector<std::string>& args, const std::string& cwd = ".");

// Compiles `xml` (with `photo` unless it is null) to `dir`/frame.vmf with the real vmxmk; vmxmk's
// exit status.
int compile(const std::string& dir, const std::string& xml, const std::string* photo);

// Text escaped for element content or an attribute in double quotes (markup characters only).
std::string escape(const std::string& text);

// How an action's params are drawn.
enum class Values {
  kPlain,  // only what the action needs to be kept; every other param its default
  kKept,   // drawn from the generator, awkward ones among them, but the action is always kept
  kAny,    // drawn, and sometimes unusable, so that vmxmk drops the action
};

// One "action" element of the named action.
std::string action_element(const std::string& name, int32_t id, std::mt19937& rng, Values values);

// A whole definition: header, 1 to 6 elements and 1 to 8 actions drawn from the catalogue.
std::string random_definition(std::mt19937& rng);

// A definition with one element that uses every action of the catalogue, each kept.
std::string every_action_definition(std::mt19937& rng, Values values);

// Random bytes for a photo.
std::string random_bytes(std::mt19937& rng, size_t size);

}  // namespace vmx::tool::testing
