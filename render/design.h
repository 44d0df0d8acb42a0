// What the renderer draws: a frame design as values, read from a frame file or compiled from a
// definition by the callers above. The renderer needs no file layout: each value is named by its
// catalogue row, so the decoder's changes in how it reads a file never reach the drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compiler/format/catalogue.h"

namespace vmx::render {

// One stored parameter of an action, by its catalogue path ("front_brush/color1").
struct ParamValue {
  std::string path;
  double number = 0;  // ints, floats, choices
  std::string text;   // texts
  // Colours: the numbers in the definition's order, nothing where the record keeps none.
  // Kernels and number lists: the values in order.
  std::vector<std::optional<int32_t>> numbers;
};

struct DesignAction {
  int32_t id = 0;
  const format::Action* action = nullptr;  // null: a type id no action has
  int32_t type = 0;
  std::vector<ParamValue> params;

  const ParamValue* find(std::string_view path) const;
  // The stored number, or the catalogue row's default when the record does not hold it.
  double number(std::string_view path) const;
};

// The element record's fields. What they mean to the renderer:
// - photo_index: 0 or more takes the element's rectangle from the photo (a frame file holds one
//   photo, so every such index names it); negative (the default, -1) takes it from the picture
//   made so far by the elements before it.
// - frame_index: the frame (counted from 0) the element is drawn in; negative draws it in every
//   frame. Elements of a frame at or beyond the header's frame_count are not drawn.
// - frame_delay: milliseconds its frame is shown in an animation; a frame shows for the largest
//   delay among its elements, 100 ms when none gives one.
// - first_op: how many of the element's actions are skipped from the front (0 applies them all).
struct DesignElement {
  int32_t photo_index = -1;
  int32_t frame_index = 0;
  int32_t frame_delay = 0;
  int32_t first_op = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<int32_t> action_ids;
};

struct Design {
  int32_t image_width = 0;  // the canvas; 0 or less takes the photo's own size
  int32_t image_height = 0;
  int32_t frame_count = 1;
  std::vector<DesignElement> elements;
  std::vector<DesignAction> actions;

  // The action record with that id (the first, if several share it); null when none has it.
  const DesignAction* find_action(int32_t id) const;
};

}  // namespace vmx::render
