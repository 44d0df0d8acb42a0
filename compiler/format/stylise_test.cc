// Stylising effect records: golden bytes of the "pcl_" actions and the "pcl_blinds" colour.
#include <gtest/gtest.h>

#include "compiler/format/builder_testing.h"

namespace vmx {
namespace {

using testing::build;
using testing::Built;
using testing::hex;

// Each case gives an action name, the body of its definition element and the exact record; every
// record opens with little-endian size, action id (0 here) and type, 12 bytes in all.
TEST(StyliseRecords, GoldenBytes) {
  // Several cases pin edge behaviour: one-byte fields keep only the low 8 bits (300 becomes 0x2C,
  // 257 becomes 0x01), emboss's 2.9 becomes 2, and whirl_pinch stores 8-byte doubles.
  const testing::Golden cases[] = {
      {"pcl_posterize defaults",
       "pcl_posterize",
       "",
       {
           0x10, 0x00, 0x00, 0x00,  // size = 16
           0x00, 0x00, 0x00, 0x00,  // action id, written by the dispatcher
           0x2A, 0x00, 0x00, 0x00,  // type = 42
           0x03, 0x00, 0x00, 0x00,  // level = 3
       }},
      {"pcl_ribbon defaults",
       "pcl_ribbon",
       "",
       {
           0x14, 0x00, 0x00, 0x00,  // size = 20
           0x00, 0x00, 0x00, 0x00,  // action id
           0x2B, 0x00, 0x00, 0x00,  // type = 43
           0x19, 0x00, 0x00, 0x00,  // swing = 25
           0x23, 0x00, 0x00, 0x00,  // frequency = 35
       }},
      {"pcl_3dgrid",
       "pcl_3dgrid",
       "<depth>4</depth><size>-6</size>",
       {
           0x14, 0x00, 0x00, 0x00,  // size = 20
           0x00, 0x00, 0x00, 0x00,  // action id
           0x2F, 0x00, 0x00, 0x00,  // type = 47
           0x04, 0x00, 0x00, 0x00,  // depth = 4
           0xFA, 0xFF, 0xFF, 0xFF,  // size = -6
       }},
      {"pcl_emboss: the angle is read as an integer",
       "pcl_emboss",
       "<angle>2.9</angle>",
       {
           0x10, 0x00, 0x00, 0x00,  // size = 16
           0x00, 0x00, 0x00, 0x00,  // action id
           0x30, 0x00, 0x00, 0x00,  // type = 48
           0x02, 0x00, 0x00, 0x00,  // angle = 2
       }},
      {"pcl_wave: two reserved words",
       "pcl_wave",
       "<wave_length>5</wave_length><amplitude>6</amplitude>",
       {
           0x1C, 0x00, 0x00, 0x00,  // size = 28
           0x00, 0x00, 0x00, 0x00,  // action id
           0x32, 0x00, 0x00, 0x00,  // type = 50
           0x05, 0x00, 0x00, 0x00,  // wave_length = 5
           0x06, 0x00, 0x00, 0x00,  // amplitude = 6
           0x00, 0x00, 0x00, 0x00,  // reserved
           0x00, 0x00, 0x00, 0x00,  // reserved
       }},
      {"pcl_blinds: unaligned width, colour from the attribute",
       "pcl_blinds",
       "<blind_x>300</blind_x><width>70000</width>",
       {
           0x15, 0x00, 0x00, 0x00,  // size = 21
           0x00, 0x00, 0x00, 0x00,  // action id
           0x34, 0x00, 0x00, 0x00,  // type = 52
           0x2C,                    // blind_x = 300 & 0xFF
           0x70, 0x11, 0x01, 0x00,  // width = 70000, at 13
           0x00, 0x00, 0x00, 0xFF,  // colour "255,0,0,0" reversed: 0xFF000000
       }},
      {"pcl_ripple: sin_type is the last byte",
       "pcl_ripple",
       "<sin_type>1</sin_type>",
       {
           0x15, 0x00, 0x00, 0x00,  // size = 21
           0x00, 0x00, 0x00, 0x00,  // action id
           0x36, 0x00, 0x00, 0x00,  // type = 54
           0x1E, 0x00, 0x00, 0x00,  // wave_length = 30
           0x0A, 0x00, 0x00, 0x00,  // amplitude = 10
           0x01,                    // sin_type = 1
       }},
      {"pcl_whirl_pinch: doubles kept at double precision",
       "pcl_whirl_pinch",
       "<whirl>0.3</whirl>",
       {
           0x1C, 0x00, 0x00, 0x00,                          // size = 28
           0x00, 0x00, 0x00, 0x00,                          // action id
           0x38, 0x00, 0x00, 0x00,                          // type = 56
           0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0xD3, 0x3F,  // whirl = 0.3
           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F,  // pinch = 0.5
       }},
      {"pcl_whirl_pinch defaults",
       "pcl_whirl_pinch",
       "",
       {
           0x1C, 0x00, 0x00, 0x00,                          // size = 28
           0x00, 0x00, 0x00, 0x00,                          // action id
           0x38, 0x00, 0x00, 0x00,                          // type = 56
           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2E, 0x40,  // whirl = 15.0
           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F,  // pinch = 0.5
       }},
      {"pcl_noise: random is the last byte",
       "pcl_noise",
       "<level>-3</level><random>257</random>",
       {
           0x11, 0x00, 0x00, 0x00,  // size = 17
           0x00, 0x00, 0x00, 0x00,  // action id
           0x3C, 0x00, 0x00, 0x00,  // type = 60
           0xFD, 0xFF, 0xFF, 0xFF,  // level = -3
           0x01,                    // random = 257 & 0xFF
       }},
  };
  for (const auto& g : cases) testing::expect_golden(g);
}

TEST(StyliseRecords, OneIntegerRecords) {
  // Each row matches its golden case where there is one: pcl_posterize has type 42, a 16-byte
  // record and level default 3.
  const testing::OneInt cases[] = {
      {"pcl_posterize", "level", 42, 16, 3},    {"pcl_splash", "block", 44, 16, 5},
      {"pcl_mosaic", "block", 45, 16, 5},       {"pcl_oilpaint", "radius", 46, 16, 2},
      {"pcl_emboss", "angle", 48, 16, 2},       {"pcl_shift", "amount", 49, 16, 2},
      {"pcl_video", "type", 51, 16, 1},         {"pcl_illusion", "amount", 53, 16, 3},
      {"pcl_fractal", "depth", 55, 16, 3},      {"pcl_zoom_blur", "length", 58, 16, 7},
      {"pcl_radial_blur", "angle", 59, 16, 10},
  };
  for (const auto& c : cases) testing::expect_one_int(c);
}

// The colour is the "color" attribute, stored reversed; numbers it lacks keep 255, 0, 0, 0.
TEST(StyliseRecords, BlindsColour) {
  // Traced: "10,20" fills 10,20,0,0 and reversed gives 0,0,20,10; "300,-1" keeps low bytes 44,255;
  // an empty attribute keeps 255,0,0,0; a color child element is not read, so the last case gets
  // the defaults.
  const struct {
    const char* action;
    Record bytes;
  } cases[] = {
      {"<action color='10,20,30,40'/>", {40, 30, 20, 10}},
      {"<action color='10,20'/>", {0, 0, 20, 10}},
      {"<action color=''/>", {0, 0, 0, 255}},
      {"<action color='300,-1'/>", {0, 0, 255, 44}},
      {"<action><color>10,20,30,40</color></action>", {0, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    // The parsed root is the <action> element itself, so the attribute sits on the element passed
    // to build_action.
    auto doc = testing::parse(c.action);
    StringLog log;
    std::optional<Record> r =
        format::build_action(*format::find_action("pcl_blinds"), testing::root(*doc), log);
    ASSERT_TRUE(r.has_value());
    // 21 bytes are the 12-byte head, one byte of blind_x, four of width and four of colour, as in
    // the golden case.
    ASSERT_EQ(r->size(), 21u);
    // Only bytes 17 to 20, the colour, are compared, and as hex so a mismatch prints readably.
    EXPECT_EQ(hex(Record(r->begin() + 17, r->end())), hex(c.bytes));
  }
}

}  // namespace
}  // namespace vmx
