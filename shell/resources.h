// The component's resources.
//
// All resources live in one ELF section, ".zeb_rsrc", built at compile time
// (nothing runs to make it), so that a host reads them from the library file
// without loading the library (RtLoadResource, runtime/resources.h).
//
// Container (all numbers little endian, no alignment or padding):
//   offset 0   4 bytes   magic "ZRSC"
//   offset 4   u32       format, 1
//   offset 8   u32       number of entries
//   offset 12  entries, one after the other:
//              u16       length L of the type name
//              L bytes   type name, ASCII, no terminator
//              i32       id
//              u32       size S of the data
//              S bytes   data
// An entry is found by type name (compared byte for byte) and id.
//
// Entries:
//   ICON 100   the maker's logo, 32 x 32, 24 bits per pixel
//   ICON 101   the device picture, 48 x 48, 24 bits per pixel
//              data: u16 width, u16 height, u16 bits per pixel, u16 0, then
//              width * height pixels as blue, green, red bytes, rows top to
//              bottom, no padding (the layout of IPicture::GetPixels)
//   STRING 1000              "TERVALD", UTF-8, no terminator
//   _IID_DDDATAMODEL 1       u32 16, then IID_IDDDataModel as 16 bytes
//   _IID_KERNELINFORMATION 1 u32 16, then IID_IKernelInformation as 16 bytes
//                            (an identifier's bytes: d1 as 4 bytes, d2 and d3
//                            as 2 bytes each, little endian, then d4[0..7])
//   TYPELIB 1   the type library as UTF-8 "Key=Value" lines, each ended by
//               '\n' (records and order: zeb::res::TypeLibrary)
//   VERSION 1   the version record as UTF-8 "Key=Value" strings, each ended
//               by '\0' (records and order: zeb::res::VersionRecord)
//
// The version record is also the whole content of the section
// ".zeb_version", byte for byte, so that standard tools show it:
//   readelf -p .zeb_version libZEBTVS_H7E2A0401.so
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/resources.h"
#include "shell/resource_ids.h"

namespace zeb::res {

struct Icon {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::span<const std::uint8_t> bgr;  // width * height * 3 bytes
};

// The whole ".zeb_rsrc" section of this library.
std::span<const std::uint8_t> section() noexcept;

// The data of a resource; empty when there is none.
std::span<const std::uint8_t> find(std::string_view type, std::int32_t id) noexcept;

// An icon; width 0 and no pixels when there is none.
Icon icon(std::int32_t id) noexcept;

// A string resource; empty when there is none.
std::string_view string(std::int32_t id) noexcept;

// A string of the version record's string table (e.g. "ProductVersion");
// empty when there is none.
std::string_view versionString(std::string_view name) noexcept;

}  // namespace zeb::res
