// A bounds-checked view of untrusted bytes. Every read names its offset and width and yields
// nothing rather than reading past the end; offsets are 64-bit so that no sum of a hostile size
// word and an offset can wrap.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace vmx::decode {

class ByteView {
 public:
  ByteView() = default;
  explicit ByteView(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint64_t size() const { return bytes_.size(); }
  bool has(uint64_t offset, uint64_t width) const {
    return offset <= bytes_.size() && width <= bytes_.size() - offset;
  }

  std::optional<std::span<const uint8_t>> slice(uint64_t offset, uint64_t width) const {
    if (!has(offset, width)) return std::nullopt;
    return bytes_.subspan(size_t(offset), size_t(width));
  }

  std::optional<uint64_t> uint(uint64_t offset, unsigned width) const {
    if (!has(offset, width)) return std::nullopt;
    uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v |= uint64_t(bytes_[size_t(offset) + i]) << (8 * i);
    return v;
  }
  std::optional<uint8_t> u8(uint64_t offset) const { return narrow<uint8_t>(uint(offset, 1)); }
  std::optional<uint16_t> u16(uint64_t offset) const { return narrow<uint16_t>(uint(offset, 2)); }
  std::optional<int32_t> i32(uint64_t offset) const {
    return narrow<int32_t>(uint(offset, 4), uint32_t{});
  }
  std::optional<float> f32(uint64_t offset) const {
    auto bits = uint(offset, 4);
    if (!bits) return std::nullopt;
    uint32_t b = uint32_t(*bits);
    float f;
    std::memcpy(&f, &b, 4);
    return f;
  }
  std::optional<double> f64(uint64_t offset) const {
    auto bits = uint(offset, 8);
    if (!bits) return std::nullopt;
    double d;
    std::memcpy(&d, &*bits, 8);
    return d;
  }

 private:
  template <typename T>
  static std::optional<T> narrow(std::optional<uint64_t> v) {
    if (!v) return std::nullopt;
    return static_cast<T>(*v);
  }
  template <typename T, typename Via>
  static std::optional<T> narrow(std::optional<uint64_t> v, Via) {
    if (!v) return std::nullopt;
    return static_cast<T>(static_cast<Via>(*v));
  }

  std::span<const uint8_t> bytes_;
};

}  // namespace vmx::decode
