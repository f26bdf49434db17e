// The few library features that one of the standard libraries we build with lacks
// (libc++ 14 of emscripten 3.1.6: std::bit_cast, std::make_unique_for_overwrite and
// std::from_chars for double). Each is the standard one where it exists.
#pragma once

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>
#include <version>

#if defined(__cpp_lib_bit_cast)
#include <bit>
#endif

namespace basz80::portable {

/// std::bit_cast.
template <typename To, typename From>
To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
                std::is_trivially_copyable_v<From>);
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<To>(from);
#else
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
#endif
}

/// std::make_unique_for_overwrite for an array: `size` elements left uninitialised.
template <typename T>
std::unique_ptr<T> make_unique_for_overwrite(std::size_t size) {
  static_assert(std::is_unbounded_array_v<T>);
#if defined(__cpp_lib_smart_ptr_for_overwrite)
  return std::make_unique_for_overwrite<T>(size);
#else
  return std::unique_ptr<T>(new std::remove_extent_t<T>[size]);
#endif
}

/// std::from_chars for a double in the plain decimal form ("12.5e3"): errc{} or
/// result_out_of_range. The fallback reads through strtod, whose "C" locale is the
/// only one such a build has.
inline std::errc from_chars(const char* first, const char* last, double& value) {
#if defined(__cpp_lib_to_chars)
  return std::from_chars(first, last, value).ec;
#else
  const std::string text(first, last);
  errno = 0;
  value = std::strtod(text.c_str(), nullptr);
  return errno == ERANGE ? std::errc::result_out_of_range : std::errc{};
#endif
}

}  // namespace basz80::portable
