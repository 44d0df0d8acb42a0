// The drawing operations the render rules name (render_rules.h), on the image library's images.
// Inside the renderer only: callers see design.h and render.h.
#pragma once

#include <vips/vips8>

#include <array>
#include <optional>
#include <string>

#include "render/design.h"
#include "render/limits.h"
#include "render/render_rules.h"

namespace vmx::render {

// A rectangle's picture while its actions apply: 4 bands (sRGB and alpha), 0 to 255, 8 bits
// until an operation makes it float (values beyond 0 to 255 are clipped only at the end).
struct OpInput {
  const DesignAction& action;
  std::array<double, 4> args;  // the rule's arguments, already within their bounds
  const vips::VImage& beneath;  // what the element covers, as the picture was before it
  const Limits& limits;
  // The picture's pixels per canvas pixel (at most 1): lengths the operation reads from the record
  // itself (the rules' lengths come scaled already) are multiplied by it.
  double scale = 1;
};

// The picture after the operation; nothing when this record cannot be previewed after all (a
// kernel that is not square), with `why` set. `note` is set when the picture is drawn otherwise
// than asked (a text too large to lay out, cut; a shadow moved off its rectangle).
std::optional<vips::VImage> apply_op(Op op, const vips::VImage& in, const OpInput& input,
                                     std::string& why, std::string& note);

// About how many passes over its picture's pixels the operation makes with these arguments: the
// unit of the render's estimated work (Limits::max_work).
int64_t passes(Op op, const std::array<double, 4>& args);

// Whether the operation reads its input elsewhere than under each pixel it draws (turned, zoomed,
// displaced, blurred wide): a pipeline before it would be computed again for every place it reads,
// so its input is computed and kept first.
bool reads_around(Op op, const std::array<double, 4>& args);

// Whether the operation maps each band's value on its own, the same way at every pixel: such
// operations run as one lookup table per band (applied to a table they give it), and a run of
// them as one table.
bool per_value(Op op);

// Whether the operation first measures its whole picture (levels, means) before it draws.
bool measures(Op op);

// The rectangle with a labelled outline over it, for the actions not previewed.
vips::VImage draw_outline(const vips::VImage& in, const std::string& label);

}  // namespace vmx::render
