// The lines of the calls the component makes on the kernel's objects, one
// readable line per call (written by the layer, refkernel/layer.h), e.g.
//   Variable(HMIDAMPING).put_Label("|en|DISPLAY DAMPING")
//   TypeSpec#41.put_MinValue(0, 0.0)
// Off unless asked for: a kernel that nobody reads the calls of formats
// nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/abi.h"

namespace zeb::ref {

class Recorder {
public:
    void add(std::string line) {
        if (enabled_) lines_.push_back(std::move(line));
    }
    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }
    void enable(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }

private:
    std::vector<std::string> lines_;
    bool enabled_ = false;
};

// Argument formatting for record lines.
std::string fmtArg(Str s);
std::string fmtArg(std::int32_t v);
std::string fmtArg(std::int16_t v);
std::string fmtArg(std::uint8_t v);
std::string fmtArg(double v);
std::string fmtArg(float v);
std::string fmtArg(const Variant& v);
std::string fmtBool(Bool16 v);
// A text in double quotes, byte for byte: valid UTF-8 as it is, other bytes
// as \xNN, quotes, backslashes and control characters escaped.
std::string fmtText(std::string_view s);

}  // namespace zeb::ref
