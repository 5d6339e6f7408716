// The engine behind its C interface: errors and exceptions become messages, faces handles.

#include "interface.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>

#include "face.hpp"
#include "woff2.hpp"

namespace {

using font::engine::FaceHandle;

// A copy in memory of the engine's own; null data when even that cannot be had.
font_engine_bytes copy_bytes(const void* data, std::size_t size) {
  // malloc(0) may answer null, which callers would take for a failed allocation, so an empty input
  // still asks for one byte: the result is then non-null data with size 0.
  auto* copy = static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (copy == nullptr) return {nullptr, 0};
  // An empty source may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (size > 0) std::memcpy(copy, data, size);
  return {copy, size};
}

// Whatever `*error` held is overwritten, not freed. When the copy fails it is left null, which
// EngineBytes::error() reports as "out of memory".
void set_message(font_engine_bytes* error, std::string_view message) {
  *error = copy_bytes(message.data(), message.size());
}

// Runs `body`; an exception becomes the message and the answer `failed`.
template <class Result, class Body>
Result guarded(font_engine_bytes* error, Result failed, Body body) noexcept {
  // With noexcept, an exception that got past these handlers would end the process. bad_alloc
  // derives from std::exception, so its handler has to come first.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    set_message(error, "out of memory");
  } catch (const std::exception& e) {
    set_message(error, e.what());
  } catch (...) {
    set_message(error, "unexpected failure in the font engine");
  }
  return failed;
}

// The face handed out with its description, or the message.
font_engine_face* hand_out(std::expected<FaceHandle, font::Error> face, font_engine_face_info* info,
                           font_engine_bytes* error) {
  if (!face) {
    // The cause of the error does not cross the interface, its own message does.
    set_message(error, face.error().message());
    return nullptr;
  }
  *info = (*face)->info;
  // The pointers in the copied info stay good: the face sits on the heap and does not move when
  // ownership passes to the caller.
  return face->release();
}

font_engine_face* parse(const std::uint8_t* data, std::size_t size, font_engine_face_info* info,
                        font_engine_bytes* error) {
  // The cast makes guarded() deduce the face pointer as its result type; a bare nullptr would give
  // std::nullptr_t.
  return guarded(error, static_cast<font_engine_face*>(nullptr), [&] {
    return hand_out(font::engine::parse({data, size}), info, error);
  });
}

font_engine_face* subset(const font_engine_face* face, const std::uint32_t* chars, std::size_t count,
                         font_engine_face_info* info, font_engine_bytes* error) {
  return guarded(error, static_cast<font_engine_face*>(nullptr), [&] {
    return hand_out(font::engine::subset(*face, {chars, count}), info, error);
  });
}

std::uint32_t glyph(const font_engine_face* face, std::uint32_t c) { return font::engine::glyph(*face, c); }

bool write_woff2(const font_engine_face* face, font_engine_bytes* out, font_engine_bytes* error) {
  return guarded(error, false, [&] {
    // Works from the decoded bytes in `info`, so a face read from WOFF2 is packed afresh.
    const auto file = font::engine::write_woff2({face->info.data, face->info.size});
    if (!file) {
      set_message(error, file.error().message());
      return false;
    }
    *out = copy_bytes(file->data(), file->size());
    // A large file copy can fail while these 13 bytes still fit, so the message is attempted all
    // the same.
    if (out->data == nullptr) set_message(error, "out of memory");
    return out->data != nullptr;
  });
}

void destroy(font_engine_face* face) { delete face; }

void release(font_engine_bytes bytes) { std::free(bytes.data); }

// Filled by position, so the order must follow the fields of font_engine.
constexpr font_engine ENGINE = {FONT_ENGINE_VERSION, parse, subset, glyph, write_woff2, destroy, release};

}  // namespace

// C linkage and default visibility let dlsym find the entry under exactly this name.
extern "C" __attribute__((visibility("default"))) const font_engine* font_engine_v1(void) { return &ENGINE; }
