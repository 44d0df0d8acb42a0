// What the host and the preview's worker process say to each other over their socket: one
// request, then its answer, each a message of its own. A message is its body's length (4 bytes,
// little-endian) followed by the body; the body starts with its type and the request's number.
//
//   draw request   'D' id:u64 text:str photo_path:str fit:i32 frame:i32
//   image answer   'I' id:u64 width:i32 height:i32 frame:i32 frames:i32 delay:i32
//                      notes:u32 note:str... png:str
//   failure answer 'F' id:u64 kind:str code:i32 message:str
//
// (str: a u32 length and that many bytes; all numbers little-endian.) A worker answers each
// request before it reads the next, so a caller that wants many pictures of one worker (a gallery
// of designs on one photo) sends draw requests one after another and matches answers by number.
// Each side reads the other's bytes as untrusted: a body past the reader's bound, a field that
// runs past the body, bytes left over or a value out of its range is refused, with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "host/external/preview.h"

namespace vmx::host {

// The largest request: a definition the page may send (16 MB) and a path.
inline constexpr size_t kMaxPreviewRequestBytes = (16 << 20) + 64 * 1024;
// The largest answer: a stored PNG of 4096 x 4096 RGBA pixels is 64 MiB and some bytes.
inline constexpr size_t kMaxPreviewAnswerBytes = 80 << 20;
// What an answer's texts may hold: a note or a message is a line, not a document.
inline constexpr size_t kMaxPreviewNoteBytes = 4096;
inline constexpr size_t kMaxPreviewNotes = 1000;

// The bytes of the length field that starts every message.
inline constexpr size_t kPreviewMessageHeader = 4;

struct DrawRequest {
  uint64_t id = 0;
  PreviewRequest request;
};

std::string EncodeDrawRequest(const DrawRequest& request);
std::string EncodeDrawing(uint64_t id, const PreviewDrawing& drawing);

// The length a message's header announces; nothing while fewer than kPreviewMessageHeader bytes
// have arrived.
std::optional<size_t> MessageLength(std::string_view received);

// A message's body (after its header). nullopt with the reason in *error when it is not a
// well-formed message of its kind, or a value is out of the range the host would ever ask or
// the worker ever draw.
std::optional<DrawRequest> DecodeDrawRequest(std::string_view body, std::string* error);
struct DrawAnswer {
  uint64_t id = 0;
  PreviewDrawing drawing;
};
std::optional<DrawAnswer> DecodeDrawAnswer(std::string_view body, std::string* error);

}  // namespace vmx::host
