// Shared test helpers for the compiler: files, definitions, and running the real vmxmk.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/testing/temp_dir.h"

namespace vmx::testing {

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
std::vector<uint8_t> read_bytes(const std::string& path);

// Parses a definition text; fails the test when it is not well-formed.
std::unique_ptr<TiXmlDocument> parse(const std::string& xml);
// The first element of a parsed document (for reader and builder tests).
const TiXmlElement& root(const TiXmlDocument& doc);

// A minimal valid definition around the given elements and actions bodies.
std::string definition(const std::string& elements, const std::string& actions,
                       const std::string& header_extra = "");

struct RunResult {
  int status;          // exit status, or -1000 - signal when killed
  std::string output;  // standard output
};
// Runs the built vmxmk with the arguments, in `cwd`, capturing standard output. A nonnegative
// `file_size_limit` caps the files the child may write (vmxmk itself turns SIGXFSZ into failing
// writes).
RunResult run_vmxmk(const std::vector<std::string>& args, const std::string& cwd = ".",
                    const std::string& argv0 = VMXMK_PATH, long file_size_limit = -1);

// A well-formed definition of `actions` actions, within the size bound up to some two million
// of them, whose tree takes some 700 bytes an action: for running out of memory under a limit.
std::string many_actions(size_t actions);

// For Child's `in_child`: limits the address space of the process about to start vmxmk to
// `bytes`. Useless under AddressSanitizer, which reserves terabytes at its start.
void limit_address_space(size_t bytes);

// XORs bytes [from, to) with the scramble mask, for reading back records.
std::vector<uint8_t> unscrambled(const std::vector<uint8_t>& bytes, size_t from, size_t to);

}  // namespace vmx::testing
