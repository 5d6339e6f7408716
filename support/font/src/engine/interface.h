#pragma once

/* The font engine's C interface: what the library reaches of the engine (HarfBuzz, libwoff2dec and
   Brotli behind it), whether the engine is linked in or loaded as a module. Only C types cross it,
   so the program and the module may each carry their own C++ runtime. No function throws; every
   pointer an engine function returns stays the engine's until handed back. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised on every change of the structures below. */
#define FONT_ENGINE_VERSION 1u

/* A parsed face, owned by the engine; handed back with destroy. */
typedef struct font_engine_face font_engine_face;

/* One axis of a variable face; the tag as four printable characters (others read '?'). */
typedef struct {
  char tag[4];
  float min;
  float default_value;
  float max;
} font_engine_axis;

/* What the engine read of a face when it parsed it; the pointers live as long as the face. */
typedef struct {
  /* The face as an OpenType/TrueType file. */
  const uint8_t* data;
  size_t size;
  uint32_t glyph_count;
  bool no_subsetting;
  bool bitmap_embedding_only;
  bool italic;
  bool bold;
  /* Null when the face has no family name. */
  const char* family_name;
  size_t family_name_size;
  uint16_t units_per_em;
  /* -1 when the glyphs of non-zero width differ in advance (or there are none). */
  int32_t monospace_advance;
  int16_t ascent;
  int16_t descent;
  /* No axes for a face without variations. */
  const font_engine_axis* axes;
  size_t axis_count;
} font_engine_face_info;

/* Bytes the engine allocated for the caller (a message, a file); handed back with release. */
typedef struct {
  uint8_t* data;
  size_t size;
} font_engine_bytes;

typedef struct {
  /* FONT_ENGINE_VERSION of the engine. */
  uint32_t version;
  /* Parses a font file: the face with *info filled, or null with *error set to a message. */
  font_engine_face* (*parse)(const uint8_t* data, size_t size, font_engine_face_info* info, font_engine_bytes* error);
  /* The face cut down to the characters (Unicode scalar values), as parse answers. */
  font_engine_face* (*subset)(const font_engine_face* face, const uint32_t* chars, size_t count,
                              font_engine_face_info* info, font_engine_bytes* error);
  /* The glyph the character map gives a Unicode scalar value, 0 when it maps none. */
  uint32_t (*glyph)(const font_engine_face* face, uint32_t c);
  /* The face as a WOFF2 file in *out, or false with *error set to a message. */
  bool (*write_woff2)(const font_engine_face* face, font_engine_bytes* out, font_engine_bytes* error);
  void (*destroy)(font_engine_face* face);
  void (*release)(font_engine_bytes bytes);
} font_engine;

/* The engine; the one symbol its module exports. */
const font_engine* font_engine_v1(void);

#ifdef __cplusplus
}
#endif
