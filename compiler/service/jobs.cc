// Numbered jobs: a definition named after its seqid in input_dir, its frame file in output_dir,
// its photo found beside the definition.
#include "compiler/service/jobs.h"

#include <tinyxml.h>

#include <new>

#include "compiler/base/log.h"
#include "compiler/base/result_codes.h"
#include "compiler/definition/load.h"
#include "compiler/frame/maker.h"

namespace vmx {

JobPaths job_paths(const Settings& s, uint32_t seqid) {
  std::string name = std::to_string(static_cast<int32_t>(seqid));
  if (s.limit_seqid != 0) {
    uint32_t bucket = seqid / static_cast<uint32_t>(s.limit_seqid);
    name = std::to_string(static_cast<int32_t>(bucket)) + "/" + name;
  }
  return {s.input_dir + "/" + name + ".xml", s.output_dir + "/" + name + ".vmf"};
}

namespace {

int32_t make_job(const Settings& s, uint32_t seqid, Log& log, SyncGroup* group) {
  JobPaths paths = job_paths(s, seqid);

  TiXmlDocument document;
  // A definition refused for its size or shape goes on to fail in Make, with code 13, like one
  // without a root; only an unreadable or ill-formed one is code 2. Jobs must be regular files:
  // a FIFO would block the server.
  if (load_definition(document, paths.definition, log, true) == Loaded::kNotParsed) {
    log_message(log, "vxf_make_by_seqid: can't read image file(%s)!\n", paths.definition.c_str());
    return kJobUnreadable;
  }
  // No image path: compile_frame looks for the job's photo beside its definition.
  CompileOptions options;
  options.definition = paths.definition;
  options.output = paths.output;
  options.limits = s.limits();
  options.group = group;
  return compile_frame(document, options, log);
}

}  // namespace

int32_t vxf_make_by_seqid(const Settings& s, uint32_t seqid, Log& log, SyncGroup* group) {
  if (s.input_dir.empty() || s.output_dir.empty()) return kNoJobDirs;
  // One job's memory running out fails that job alone: the server answers it and goes on.
  try {
    return make_job(s, seqid, log, group);
  } catch (const std::bad_alloc&) {
    log_out_of_memory(log, "vxf_make_by_seqid");
    return kFileFailed;
  }
}

}  // namespace vmx
