// The frame decoder: walks the header, the element records, the action records and the payload,
// following only size words and offsets it has checked.
#include "compiler/decode/frame_decoder.h"

#include <algorithm>
#include <cstring>

#include "compiler/base/bytes.h"
#include "compiler/decode/byte_view.h"
#include "compiler/format/builders.h"

namespace vmx::decode {
namespace {

using format::header_field;
using format::HeaderField;
using format::Kind;
using format::Storage;

// These header fields are read by name. Their offsets point messages at the bytes concerned.
constexpr const HeaderField& kHeaderSizeField = header_field("header_size");
constexpr const HeaderField& kElementCount = header_field("element_count");
constexpr const HeaderField& kElementsOffset = header_field("elements_offset");
constexpr const HeaderField& kActionCount = header_field("action_count");
constexpr const HeaderField& kActionsOffset = header_field("actions_offset");
constexpr const HeaderField& kImageOffset = header_field("image_offset");
constexpr const HeaderField& kImageSize = header_field("image_size");

// This is the largest element record size take_record accepts, used as its upper bound.
constexpr uint64_t kElementMax = format::kElementBase + 4 * format::kMaxActionIds;

// Callers pass the size word cast to uint32, so a negative word shows as its bit pattern: -1 gives
// 0xffffffff.
std::string hex(uint64_t v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(v));
  return buffer;
}

// Unlike the dump's escaping, this turns every byte outside printable ASCII, and also the quote
// and backslash, into \xNN. For example, {'a','b',0} gives "ab\x00".
std::string quoted(std::span<const uint8_t> bytes) {
  std::string s = "\"";
  for (uint8_t b : bytes) {
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      s += char(b);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", b);
      s += buffer;
    }
  }
  return s + "\"";
}

// The bytes up to the first zero of a fixed-width text field, and whether anything but zeros
// follows them inside the field.
void read_text(Value& v, std::span<const uint8_t> field) {
  // A field with no zero takes all its bytes and counts as clean, since nothing follows.
  // {'a',0,'b'} gives "a" with text_clean false.
  auto end = std::find(field.begin(), field.end(), uint8_t{0});
  v.text.assign(field.begin(), end);
  v.text_clean = std::all_of(end, field.end(), [](uint8_t b) { return b == 0; });
}

Value value_of(std::string_view name, Kind kind, Storage storage, uint64_t offset) {
  Value v;
  v.name = name;
  v.kind = kind;
  v.storage = storage;
  v.offset = offset;
  return v;
}

// A fixed-width number at `at` of `view`, by its storage.
void read_number(Value& v, const ByteView& view, uint64_t at) {
  // A number past the end of the view reads as 0 instead of failing. header() checks each field's
  // slice before reading it.
  switch (v.storage) {
    case Storage::kU8:
      v.integer = view.u8(at).value_or(0);
      break;
    case Storage::kU16:
      v.integer = view.u16(at).value_or(0);
      break;
    case Storage::kF32:
      v.number = view.f32(at).value_or(0);
      v.floating = true;
      break;
    case Storage::kF64:
      v.number = view.f64(at).value_or(0);
      v.floating = true;
      break;
    // This covers I32 and every storage not named above.
    default:
      v.integer = view.i32(at).value_or(0);
      break;
  }
}

// The decoder makes one pass: header, element records, action records, then the payload, each
// section checked to start where the previous one ended. Records are handed to the sink as they
// are decoded, while the header and problems stay in frame_. raw_ is reused for each record, so
// only one record is held.
class Decoder {
 public:
  Decoder(FrameSource& source, uint64_t file_size, FrameSink& sink)
      : source_(source), sink_(sink), size_(std::min(source.size(), file_size)) {
    frame_.file_size = file_size;
    header_bytes_.resize(size_t(std::min<uint64_t>(size_, format::kHeaderSize)));
    if (!source_.read(0, header_bytes_)) header_bytes_.clear();
    view_ = ByteView(header_bytes_);
  }

  std::vector<uint8_t>& header_bytes() { return header_bytes_; }

  DecodedFrame run() {
    // The sink gets the header even when it is unreadable, but records are walked only when
    // header() returns true. The && stops before actions when elements fails. A walk that stops
    // early falls back to payload_place, which does not check the photo against the records' end.
    bool readable = header();
    sink_.header(frame_);
    if (readable) {
      uint64_t end = 0;
      if (elements(end) && actions(end))
        payload(end);
      else
        payload_place();
    }
    return std::move(frame_);
  }

 private:
  void problem(uint64_t offset, Severity severity, std::string message) {
    frame_.problems.push_back({offset, severity, std::move(message)});
  }
  void error(uint64_t offset, std::string message) {
    problem(offset, Severity::kError, std::move(message));
  }
  void warning(uint64_t offset, std::string message) {
    problem(offset, Severity::kWarning, std::move(message));
  }

  // Where the bytes given end, and what lies there, for messages about records that overrun.
  std::string end_of_bytes() const {
    if (size_ < frame_.file_size) return "the photo at offset " + std::to_string(size_);
    return "the end of the file at offset " + std::to_string(frame_.file_size);
  }

  // Fields are read in table order and the loop stops at the first one the bytes cannot hold. A
  // short file therefore yields a prefix of fields. The function returns false for a file shorter
  // than the header, a provisional header, a foreign magic or another header size. The last two
  // still set header_complete.
  bool header() {
    for (const HeaderField& f : format::kHeaderFields) {
      Value v = value_of(f.name, f.storage == Storage::kI32 ? Kind::kInt : Kind::kText, f.storage,
                         f.offset);
      std::optional<std::span<const uint8_t>> field = view_.slice(f.offset, f.width);
      if (!field) break;
      if (f.storage == Storage::kI32) {
        read_number(v, view_, f.offset);
        check_header_number(f, v);
      } else {
        read_text(v, *field);
        if (f.source == format::Source::kFixed && v.text != f.fixed_text) {
          foreign_ = true;
          error(f.offset, "the magic is " + quoted(*field) + ", not \"" +
                              std::string(f.fixed_text) + "\": this is not a frame file");
        }
        // The last byte must be 0, because vmxmk writes at most width - 1 bytes of text. A field
        // of width 16 holding 16 text bytes draws this warning.
        if (f.storage == Storage::kText && (!v.text_clean || field->back() != 0))
          warning(f.offset, "the " + std::string(f.name) +
                                " field holds bytes after its text or no closing zero; vmxmk "
                                "fills it with at most " +
                                std::to_string(f.width - 1) + " bytes of text and zeros");
      }
      frame_.header.push_back(std::move(v));
    }
    // The size is checked after the loop, so the fields that were present are still kept for the
    // dump.
    if (frame_.file_size < format::kHeaderSize) {
      error(frame_.file_size, "the file ends after " + std::to_string(frame_.file_size) +
                                  " bytes, inside the " + std::to_string(format::kHeaderSize) +
                                  "-byte header");
      return false;
    }
    // All four values at zero mark an unfinished compile. Any one of them being non-zero is judged
    // by the section checks instead.
    bool provisional =
        frame_.header_int(kElementCount.name) == 0 && frame_.header_int(kActionCount.name) == 0 &&
        frame_.header_int(kElementsOffset.name) == 0 && frame_.header_int(kActionsOffset.name) == 0;
    if (provisional) {
      error(kElementCount.offset,
            "the header is the provisional copy a compile writes first (zero counts and "
            "offsets): the compile that wrote this file did not finish");
      return false;
    }
    frame_.header_complete = true;
    // Records of a file with another mark or header size would decode as noise.
    return !foreign_ && frame_.header_int(kHeaderSizeField.name) == format::kHeaderSize;
  }

  void check_header_number(const HeaderField& f, const Value& v) {
    const std::string name(f.name);
    // Fixed fields must equal their table value, and required ones must equal the only value vmxmk
    // writes. Reserved fields only warn when they are not 0, since they do not steer decoding.
    if (f.source == format::Source::kFixed && v.integer != f.value)
      error(f.offset, "the " + name + " is " + std::to_string(v.integer) + ", not " +
                          std::to_string(f.value));
    if (f.required && v.integer != *f.required)
      error(f.offset, "the " + name + " is " + std::to_string(v.integer) + "; vmxmk writes only " +
                          std::to_string(*f.required));
    if (f.source == format::Source::kReserved && v.integer != 0)
      warning(f.offset, "the " + name + " bytes are not 0");
  }

  // A count below 1 is reported but the walk still returns true with no records, so end is the
  // start offset. A count above the maximum stops the walk. An offset other than the header size
  // is reported but still followed while it lies between the header's end and the readable end.
  // end is set only on success.
  bool elements(uint64_t& end) {
    int64_t count = frame_.header_int(kElementCount.name);
    int64_t start = frame_.header_int(kElementsOffset.name);
    if (count < 1 || count > int64_t(format::kMaxElements)) {
      error(kElementCount.offset, "the element count is " + std::to_string(count) +
                                      ", outside 1 to " + std::to_string(format::kMaxElements));
      // A decoded element takes some fifty times its 40 bytes: a hostile count over a file of
      // element records would otherwise cost far more memory than the file's size.
      if (count > int64_t(format::kMaxElements)) return false;
    }
    if (start != format::kHeaderSize) {
      error(kElementsOffset.offset, "the element records offset is " + std::to_string(start) +
                                        ", not " + std::to_string(format::kHeaderSize));
      if (start < format::kHeaderSize || uint64_t(start) > size_) return false;
    }
    uint64_t at = uint64_t(start);
    for (int64_t i = 0; i < count; ++i) {
      std::optional<Record> record = take_record(at, "element record " + std::to_string(i + 1),
                                                 format::kElementBase, kElementMax);
      if (!record) return false;
      // A record must be 40 bytes plus whole action ids: 48 holds two ids, while 46 stops the
      // walk.
      if ((record->size() - format::kElementBase) % 4 != 0) {
        error(at, "element record " + std::to_string(i + 1) + " has size " +
                      std::to_string(record->size()) + ", which is not 40 plus 4 per action id");
        return false;
      }
      // This is called before at advances, because element records at as the record's offset.
      element(*record, at, i + 1);
      at += record->size();
    }
    end = at;
    return true;
  }

  // The record at `at` with its size word checked against `min`, `max` and the bytes there are,
  // unscrambled after its size word.
  std::optional<Record> take_record(uint64_t at, const std::string& what, uint64_t min,
                                    uint64_t max) {
    std::optional<int32_t> size;
    uint8_t word[4];
    // at <= size_ is tested first so that size_ - at cannot wrap. When the word cannot be read,
    // the size stays empty and the record counts as starting past the end.
    if (at <= size_ && size_ - at >= 4 && source_.read(at, word)) size = get_i32(word, 0);
    if (!size) {
      error(at, what + " at offset " + std::to_string(at) + " would start at or past " +
                    end_of_bytes());
      return std::nullopt;
    }
    // A negative word is caught here by the sign test, before the unsigned comparisons.
    if (*size < 0 || uint64_t(*size) < min || uint64_t(*size) > max) {
      error(at, what + " at offset " + std::to_string(at) + " has the size word " +
                    std::to_string(*size) + " (" + hex(uint32_t(*size)) + "); it must lie within " +
                    std::to_string(min) + " to " + std::to_string(max));
      return std::nullopt;
    }
    // This cannot wrap, because at <= size_ was established above.
    if (uint64_t(*size) > size_ - at) {
      error(at, what + " at offset " + std::to_string(at) + " is " + std::to_string(*size) +
                    " bytes long and runs past " + end_of_bytes());
      return std::nullopt;
    }
    raw_.resize(size_t(*size));
    if (!source_.read(at, raw_)) {
      error(at, what + " at offset " + std::to_string(at) + " cannot be read");
      return std::nullopt;
    }
    // raw_ keeps the bytes as the file holds them for the sink, and the copy is unscrambled. The
    // size word at the front is stored plain, so unscrambling starts after it.
    Record record(raw_);
    scramble(std::span(record).subspan(4));
    return record;
  }

  void element(const Record& bytes, uint64_t at, int64_t number) {
    ElementRecord e;
    e.offset = at;
    e.size = int32_t(bytes.size());
    ByteView view(bytes);
    const std::string what = "element record " + std::to_string(number);
    // For example, a 48-byte record gives 2 ids.
    size_t ids = (bytes.size() - format::kElementBase) / 4;
    for (const format::ElementField& f : format::kElementFields) {
      Value v = value_of(f.name, f.kind, f.storage, at + f.offset);
      if (f.kind == Kind::kIdList) {
        for (size_t k = 0; k < ids; ++k) {
          int32_t id = view.i32(f.offset + 4 * k).value_or(0);
          if (id == 0)
            warning(at + f.offset + 4 * k,
                    what + " lists the action id 0, which vmxmk never writes");
          v.numbers.push_back(id);
        }
        // The word after the last id must be 0. A word beyond the record reads as 0 and so counts
        // as that terminator.
        if (view.i32(f.offset + 4 * ids).value_or(0) != 0)
          warning(at + f.offset + 4 * ids, what + " does not end its action ids with 0");
      } else {
        read_number(v, view, f.offset);
        if (f.non_zero && v.integer == 0)
          warning(v.offset, what + " has " + std::string(f.name) + " 0; vmxmk drops such elements");
      }
      e.fields.push_back(std::move(v));
    }
    // The sink gets raw_, which holds the record's bytes as stored, not the unscrambled copy.
    sink_.element(std::move(e), raw_);
  }

  bool actions(uint64_t& end) {
    int64_t count = frame_.header_int(kActionCount.name);
    int64_t start = frame_.header_int(kActionsOffset.name);
    // A count below 1 is reported, and the loop below then runs zero times.
    if (count < 1) error(kActionCount.offset, "the action count is " + std::to_string(count));
    // Action records must start where the element records ended. A different offset is reported,
    // and it is followed if it lies inside the header's end and the readable end.
    if (start != int64_t(end)) {
      error(kActionsOffset.offset, "the action records offset is " + std::to_string(start) +
                                       ", but the element records end at " + std::to_string(end));
      if (start < format::kHeaderSize || uint64_t(start) > size_) return false;
    }
    uint64_t at = uint64_t(start);
    for (int64_t i = 0; i < count; ++i) {
      std::optional<Record> record = take_record(at, "action record " + std::to_string(i + 1),
                                                 format::kActionFrameSize, INT32_MAX);
      if (!record) return false;
      // The start is kept because at advances before the record is moved into action().
      uint64_t record_at = at;
      at += record->size();
      action(std::move(*record), record_at, i + 1);
    }
    end = at;
    return true;
  }

  void action(Record bytes, uint64_t at, int64_t number) {
    ByteView view(bytes);
    ActionRecord a;
    a.offset = at;
    a.size = int32_t(bytes.size());
    a.id = view.i32(format::kActionIdOffset).value_or(0);
    a.type = view.i32(format::kActionTypeOffset).value_or(0);
    std::string what = "action record " + std::to_string(number);
    // All actions are scanned, so if several share a type, the last one wins.
    for (const format::Action& candidate : format::actions())
      if (candidate.type == a.type) a.action = &candidate;
    if (a.id == 0)
      warning(at + format::kActionIdOffset,
              what + " has the action id 0, which vmxmk never writes");

    if (!a.action) {
      error(at + format::kActionTypeOffset,
            what + " has the type id " + std::to_string(a.type) + ", which no action has");
      // The bytes after the frame are kept as raw and no params are decoded, so the dumps show
      // hex.
      a.raw.assign(bytes.begin() + format::kActionFrameSize, bytes.end());
      sink_.action(std::move(a), raw_);
      return;
    }
    what += " (" + std::string(a.action->name) + ")";
    Expected expected = expected_size(*a.action, view);
    if (expected.size != int64_t(bytes.size())) {
      error(at, what + " is " + std::to_string(bytes.size()) + " bytes long, but " +
                    (expected.why.empty() ? "it is always " + std::to_string(expected.size)
                                          : expected.why));
      a.raw.assign(bytes.begin() + format::kActionFrameSize, bytes.end());
      sink_.action(std::move(a), raw_);
      return;
    }

    // Every byte no row names is 0 in what vmxmk writes.
    std::vector<bool> named(bytes.size(), false);
    for (size_t i = 0; i < format::kActionFrameSize; ++i) named[i] = true;
    for (const format::Param& p : a.action->params) {
      // Params for which is_override holds are not decoded and claim no bytes.
      if (format::is_override(p)) continue;
      Value v = param(p, *a.action, view, at);
      uint64_t width = p.bytes;
      if (p.storage == Storage::kKernel) width = 4 * v.numbers.size();
      if (p.storage == Storage::kCountedText) width = 4 + v.text.size();
      // The k < named.size() test keeps a width that reaches past the record from writing past the
      // array.
      for (uint64_t k = p.offset; k < p.offset + width && k < named.size(); ++k) named[k] = true;
      if (p.kind == Kind::kColour && !v.colour_consistent)
        warning(v.offset, what + " stores one number of " + p.path +
                              " twice with different bytes; vmxmk writes the same byte in both");
      if (!v.text_clean)
        warning(v.offset, what + " holds bytes after the text of " + std::string(p.path));
      a.params.push_back(std::move(v));
    }
    // Each run starts at a non-zero unnamed byte and extends over the following unnamed bytes,
    // zeros included. Unnamed bytes 20 to 23 holding 0,5,0,0 give one warning, "bytes 21 to 23".
    // Setting k to last skips the rest of the run.
    for (size_t k = 0; k < named.size(); ++k) {
      if (named[k] || bytes[k] == 0) continue;
      size_t last = k;
      while (last + 1 < named.size() && !named[last + 1]) ++last;
      warning(at + k, what + ": bytes " + std::to_string(k) + " to " + std::to_string(last) +
                          " of the record belong to no field and are not all 0");
      k = last;
    }
    sink_.action(std::move(a), raw_);
  }

  // The size the record's own content gives it (its kernel side, its text length), or a reason
  // why the content gives none.
  struct Expected {
    int64_t size = -1;
    std::string why;
  };
  static Expected expected_size(const format::Action& action, const ByteView& view) {
    switch (action.size_rule) {
      case format::SizeRule::kFixed:
        return {action.size, {}};
      // The size is the per-cell size times KSize squared. With a per-cell size of 32, KSize 3
      // gives 288.
      case format::SizeRule::kPerKernelCell: {
        const format::Param* ksize = format::find_param(action, format::kKernelSidePath);
        std::optional<int32_t> side = ksize ? view.i32(ksize->offset) : std::nullopt;
        if (!side) return {-1, "it is too short to hold its KSize"};
        // 32 × KSize² in 128 bits: a hostile KSize squared overflows 64.
        unsigned __int128 cells = (unsigned __int128)(int64_t(*side) * int64_t(*side));
        unsigned __int128 size = cells * uint64_t(action.size);
        if (size > INT32_MAX)
          return {-1, "its KSize " + std::to_string(*side) + " needs more than any record holds"};
        return {int64_t(size), "its KSize " + std::to_string(*side) + " makes it " +
                                   std::to_string(int64_t(size))};
      }
      // The size is the fixed size plus the 4-byte length read at the first counted-text param. A
      // fixed size of 40 with length 5 gives 45.
      case format::SizeRule::kPlusText:
        for (const format::Param& p : action.params) {
          if (p.storage != Storage::kCountedText) continue;
          std::optional<int32_t> length = view.i32(p.offset);
          if (!length) return {-1, "it is too short to hold its text length"};
          if (*length < 0) return {-1, "its text length is " + std::to_string(*length)};
          int64_t size = int64_t(action.size) + *length;
          return {size, "its text length " + std::to_string(*length) + " makes it " +
                            std::to_string(size)};
        }
        break;
    }
    return {-1, "its size cannot be worked out"};
  }

  static Value param(const format::Param& p, const format::Action& action, const ByteView& view,
                     uint64_t at) {
    Value v = value_of(p.path, p.kind, p.storage, at + p.offset);
    switch (p.storage) {
      case Storage::kColour: {
        // The four bytes go to numbers in the order p.colour.order gives. When two bytes map to
        // the same number, the first is kept, and a differing second clears colour_consistent. A
        // number no byte maps to stays empty.
        v.numbers.assign(4, std::nullopt);
        for (size_t i = 0; i < 4; ++i) {
          int32_t byte = view.u8(p.offset + i).value_or(0);
          std::optional<int32_t>& number = v.numbers[p.colour.order[i]];
          if (number && *number != byte) v.colour_consistent = false;
          if (!number) number = byte;
        }
        break;
      }
      case Storage::kText:
        read_text(v, view.slice(p.offset, p.bytes).value_or(std::span<const uint8_t>()));
        break;
      case Storage::kCountedText: {
        int32_t length = view.i32(p.offset).value_or(0);
        // A negative length reads no bytes. A slice past the view leaves the text empty.
        auto bytes = view.slice(p.offset + 4, uint64_t(std::max(length, 0)));
        if (bytes) v.text.assign(bytes->begin(), bytes->end());
        // A zero inside the text would end it for every reader.
        v.text_clean = v.text.find('\0') == std::string::npos;
        break;
      }
      case Storage::kI32List:
        // Words beyond the view stay empty instead of reading as 0, so the dumps show them as "?"
        // or null.
        for (uint64_t k = 0; k < p.bytes / 4; ++k) v.numbers.push_back(view.i32(p.offset + 4 * k));
        break;
      case Storage::kKernel: {
        const format::Param* ksize = format::find_param(action, format::kKernelSidePath);
        int64_t side = ksize ? view.i32(ksize->offset).value_or(0) : 0;
        // The record's size was checked against 32 bytes per cell, so every cell is inside it.
        for (int64_t k = 0; k < side * side; ++k)
          v.numbers.push_back(view.i32(p.offset + 4 * uint64_t(k)).value_or(0));
        break;
      }
      default:
        read_number(v, view, p.offset);
        break;
    }
    if (p.kind == Kind::kChoice)
      for (const format::Choice& c : p.choices)
        if (c.value == v.integer && v.choice.empty()) v.choice = c.name;
    return v;
  }

  // After a damaged record walk the payload's place is still reported when it lies in the file.
  void payload_place() {
    int64_t offset = frame_.header_int(kImageOffset.name);
    int64_t size = frame_.header_int(kImageSize.name);
    // An offset of 0 means no photo, and the photo must end inside the file. Nothing is checked
    // against where the records end.
    if (offset > 0 && size >= 0 && uint64_t(offset) + uint64_t(size) <= frame_.file_size)
      frame_.payload = Payload{uint64_t(offset), uint64_t(size)};
  }

  // The photo must start exactly where the action records end and fill the rest of the file. Each
  // earlier failure leaves payload unset. Trailing bytes are the one error that still sets it:
  // with records ending at 1000, image offset 1000, size 500 and a 1600-byte file, it reports 100
  // bytes and keeps the payload.
  void payload(uint64_t end) {
    int64_t offset = frame_.header_int(kImageOffset.name);
    int64_t size = frame_.header_int(kImageSize.name);
    if (offset == 0) {
      if (size != 0)
        error(kImageSize.offset, "the image size is " + std::to_string(size) +
                                     ", but the image offset is 0 (no photo)");
      if (frame_.file_size > end)
        error(end, std::to_string(frame_.file_size - end) +
                       " bytes follow the last action record, but the header names no photo");
      return;
    }
    if (offset != int64_t(end)) {
      error(kImageOffset.offset, "the image offset is " + std::to_string(offset) +
                                     ", but the action records end at " + std::to_string(end));
      return;
    }
    if (size < 0) {
      error(kImageSize.offset, "the image size is " + std::to_string(size));
      return;
    }
    // Both values are non-negative int64 here, so their sum fits in uint64.
    uint64_t stop = uint64_t(offset) + uint64_t(size);
    if (stop > frame_.file_size) {
      error(frame_.file_size, "the photo is cut short: the header gives it " +
                                  std::to_string(size) + " bytes at offset " +
                                  std::to_string(offset) + ", the file holds " +
                                  std::to_string(frame_.file_size - uint64_t(offset)));
      return;
    }
    if (stop < frame_.file_size)
      error(stop, std::to_string(frame_.file_size - stop) + " bytes follow the photo");
    frame_.payload = Payload{uint64_t(offset), uint64_t(size)};
  }

  FrameSource& source_;
  FrameSink& sink_;
  uint64_t size_;                     // bytes that may be read
  std::vector<uint8_t> header_bytes_;  // the file's first bytes, up to 253
  ByteView view_;                     // over header_bytes_
  Record raw_;                        // the record being decoded, as the file holds it
  DecodedFrame frame_;
  bool foreign_ = false;
};

class SpanSource final : public FrameSource {
 public:
  explicit SpanSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  bool read(uint64_t offset, std::span<uint8_t> into) override {
    // The read is all or nothing: a range past the span copies nothing. The test is written as a
    // subtraction so offset + size cannot overflow.
    if (offset > bytes_.size() || into.size() > bytes_.size() - offset) return false;
    std::copy_n(bytes_.begin() + ptrdiff_t(offset), into.size(), into.begin());
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
};

// Keeps every record, for decode_frame.
class Collect final : public FrameSink {
 public:
  explicit Collect(DecodedFrame& frame) : frame_(frame) {}
  void element(ElementRecord&& record, std::span<const uint8_t>) override {
    frame_.elements.push_back(std::move(record));
  }
  void action(ActionRecord&& record, std::span<const uint8_t>) override {
    frame_.actions.push_back(std::move(record));
  }

 private:
  DecodedFrame& frame_;
};

}  // namespace

bool DecodedFrame::has_errors() const {
  return std::any_of(problems.begin(), problems.end(),
                     [](const Problem& p) { return p.severity == Severity::kError; });
}

// A field the header walk did not reach reads as 0, the same as a stored 0.
int64_t DecodedFrame::header_int(std::string_view name) const {
  for (const Value& v : header)
    if (v.name == name) return v.integer;
  return 0;
}

DecodedFrame decode_frame(std::span<const uint8_t> bytes, uint64_t file_size) {
  SpanSource source(bytes);
  // The records are collected into a separate frame because run() moves frame_ out as its result.
  // They are moved into that result afterwards.
  DecodedFrame records;
  Collect collect(records);
  DecodedFrame frame = Decoder(source, file_size, collect).run();
  frame.elements = std::move(records.elements);
  frame.actions = std::move(records.actions);
  return frame;
}

DecodedFrame decode_frame(FrameSource& source, uint64_t file_size, FrameSink& sink,
                          std::vector<uint8_t>* header_bytes) {
  Decoder decoder(source, file_size, sink);
  // The header bytes are copied before run, because the constructor has already read them.
  if (header_bytes) *header_bytes = decoder.header_bytes();
  return decoder.run();
}

// The records lie before the photo, so only the bytes up to the image offset need reading. An
// offset inside the header, one past the file, or a header too short to hold it gives the whole
// file size instead. For example, offset 5000 in a 90000-byte file gives 5000.
uint64_t bytes_needed(std::span<const uint8_t> header, uint64_t file_size) {
  std::optional<int32_t> offset = ByteView(header).i32(kImageOffset.offset);
  if (offset && *offset >= format::kHeaderSize && uint64_t(*offset) <= file_size)
    return uint64_t(*offset);
  return file_size;
}

}  // namespace vmx::decode
