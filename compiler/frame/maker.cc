// The compile driver: header, element records, action records, image payload, header again.
#include "compiler/frame/maker.h"

#include <sys/stat.h>

#include <array>
#include <new>

#include "compiler/base/log.h"
#include "compiler/base/result_codes.h"
#include "compiler/format/catalogue.h"
#include "compiler/records/header.h"
#include "compiler/records/records.h"

namespace vmx {
namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool is_regular(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether `path` names the existing file `st` (links and relative spellings included).
bool same_file(const struct stat& st, const Path& path) {
  struct stat other;
  return path && ::stat(path->c_str(), &other) == 0 && st.st_dev == other.st_dev &&
         st.st_ino == other.st_ino;
}

// What a compile writes before the photo: the first copy of the header, the element records and the
// action records, through `write`, with the sections they take (`position` is the number of bytes
// written so far). kOk, or the result code that stops the compile.
int32_t write_records(const TiXmlElement& root, const HeaderValues& values, Scale scale, Log& log,
                      const RecordSink& write, const std::function<int64_t()>& position,
                      Sections& sections) {
  const TiXmlElement* elements = root.FirstChildElement("elements");
  if (!elements) return kBadElements;

  // The first copy holds zero counts and offsets; only a completed compile rewrites it.
  sections = Sections{};
  write(encode_header(values, sections));

  sections.elements_offset = static_cast<int32_t>(position());
  uint32_t element_count = element_records(*elements, scale, log, write);
  sections.element_count = static_cast<int32_t>(element_count);
  if (element_count == 0 || element_count > format::kMaxElements) {
    log_message(log, "Make: element count was invalid(%d)!\n", static_cast<int32_t>(element_count));
    return kBadElements;
  }

  const TiXmlElement* actions = root.FirstChildElement("actions");
  if (!actions) {
    log_message(log, "Make: loss element node!\n");
    return kBadElements;
  }
  sections.actions_offset = static_cast<int32_t>(position());
  sections.action_count = action_records(*actions, log, write);
  if (sections.action_count == 0) return kNoActions;
  return kOk;
}

}  // namespace

int32_t make_in_memory(const TiXmlDocument& document, std::vector<uint8_t>& bytes, Log& log) {
  // The one compile driver, with the frame in memory and no photo; the name only shows in messages.
  bytes.clear();
  FrameMaker maker(ImageLimits{}, InMemory{.photo = std::nullopt, .frame = &bytes}, log);
  return maker.make(document, Path(kInMemoryName), Path());
}

FrameMaker::FrameMaker(ImageLimits limits, Log& log, SyncGroup* group)
    : FrameMaker(limits, InMemory{}, log, group) {}

FrameMaker::FrameMaker(ImageLimits limits, InMemory memory, Log& log, SyncGroup* group)
    : limits_(limits), memory_(memory), log_(log), group_(group) {
  log_message(log_, "@CZUVUzedu: m_nMaxWidth = %d, m_nMaxHeight = %d\n", limits_.max_width,
              limits_.max_height);
}

int32_t FrameMaker::fail(int32_t code, FrameFile* file, const Path& output) {
  if (file) file->discard();
  if (output && !memory_.frame) remove_output(*output);
  log_message(log_, "Make: create frame(%s) failed! now delete.\n", shown(output));
  return code;
}

int32_t FrameMaker::make(const TiXmlDocument& document, const Path& output, const Path& image) {
  std::unique_ptr<FrameFile> file;
  try {
    return make_frame(document, output, image, file);
  } catch (const std::bad_alloc&) {
    // A large definition builds records and buffers of its size; under a memory limit any of
    // them may fail. The compile then fails as any other does: nothing is left at the output.
    log_out_of_memory(log_, "Make");
    return fail(kFileFailed, file.get(), output);
  }
}

int32_t FrameMaker::make_frame(const TiXmlDocument& document, const Path& output, const Path& image,
                               std::unique_ptr<FrameFile>& file) {
  log_message(log_, "@Make begin!\n");
  scale_ = Scale{};

  const TiXmlElement* root = document.FirstChildElement();
  if (!root) {
    log_message(log_, "Make: xml lose 'root' node!\n");
    return fail(kNoRoot, nullptr, output);
  }
  const TiXmlElement* head = root->FirstChildElement("header");
  if (!head) {
    log_message(log_, "Make: xml lose 'header' node!\n");
    return fail(kNoHeader, nullptr, output);
  }

  HeaderValues values = read_header(*head);
  if (values.version != format::header_field("version").required) {
    log_message(log_, "Make: vmf header version(%d) was invalid!\n", values.version);
    return fail(kBadVersion, nullptr, output);
  }

  log_message(log_, "@Make: m_nMaxWidth = %d, m_nMaxHeight = %d\n", limits_.max_width,
              limits_.max_height);
  std::string embed;
  if (image) {
    int32_t code = adjust_image_size(image->c_str(), &embed);
    if (code != kOk) {
      log_message(log_, "Make: AdjustImageSize failed!\n");
      return fail(code, nullptr, output);
    }
  }

  file = memory_.frame ? FrameFile::in_memory(*memory_.frame)
         : output      ? FrameFile::create(*output, group_)
                       : nullptr;
  if (!file) {
    log_message(log_, "Make: create file (%s) failed!\n", shown(output));
    return fail(kFileFailed, nullptr, output);
  }

  Sections sections;
  auto write = [&file](std::span<const uint8_t> record) { file->write(record); };
  auto position = [&file] { return file->position(); };
  if (int32_t code = write_records(*root, values, scale_, log_, write, position, sections);
      code != kOk)
    return fail(code, file.get(), output);

  if (image) {
    int64_t start = file->position();
    sections.image_offset = static_cast<int32_t>(start);
    int32_t code = append_image(*file, embed);
    if (code != kOk) return fail(code, file.get(), output);
    sections.image_size = static_cast<int32_t>(file->position() - start);
  }

  file->rewind();
  file->write(encode_header(values, sections));
  if (!file->close()) {
    log_message(log_, "Make: write file (%s) failed!\n", shown(output));
    return fail(kFileFailed, file.get(), output);
  }
  log_message(log_, "@Make: crate frame(%s) successed!\n", shown(output));
  return kOk;
}

std::string path_stem(const std::string& definition) {
  size_t dot = definition.rfind('.');
  return definition.substr(0, dot == std::string::npos ? definition.size() : dot);
}

Path default_photo(const std::string& definition, bool regular_only) {
  std::string stem = path_stem(definition);
  for (const char* extension : kImageExtensions) {
    std::string photo = stem + extension;
    if (regular_only ? is_regular(photo) : exists(photo)) return photo;
  }
  return std::nullopt;
}

int32_t compile_frame(const TiXmlDocument& document, CompileOptions options, Log& log) {
  const Path& definition = options.definition;
  Path& image = options.image;
  Path& output = options.output;
  const InMemory& memory = options.memory;
  if (definition) {
    if (!image) image = default_photo(*definition);
    if (!output) output = path_stem(*definition) + ".vmf";
  }
  if (image && !memory.photo && !exists(*image)) {
    log_message(log, "main: can't read image file(%s)!\n", image->c_str());
    return kNoImage;
  }
  // Creating the output empties the file at its path, and a failed compile deletes it: were that
  // the photo or the definition, the user's own file would be lost. Refuse before touching it.
  // The output is looked up once; a new output (the usual case) costs nothing more. What lives
  // in memory names no file, even where a file of that name exists.
  const Path& image_file = memory.photo ? Path() : image;
  struct stat out;
  if (!memory.frame && output && ::stat(output->c_str(), &out) == 0 &&
      (same_file(out, image_file) || same_file(out, definition))) {
    log_message(log, "main: output file(%s) is an input file!\n", output->c_str());
    return kFileFailed;
  }
  FrameMaker maker(options.limits, memory, log, options.group);
  return maker.make(document, output, image);
}

}  // namespace vmx
