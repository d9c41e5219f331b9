// Collects a writer's output and hands it to a stream in large pieces.
//
// The buffer refers to a stream its owner keeps alive; Flush() raises what the stream raises.
// Used from one thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/rtl/Classes.h"

namespace rtl::objstream {

class TOutputBuffer {
  public:
    explicit TOutputBuffer(TStream& target) : target_(target) { data_.reserve(kChunk + 1024); }
    void Append(std::string_view bytes) {
        data_.append(bytes);
        FlushIfFull();
    }
    void Append(char c) {
        data_.push_back(c);
        FlushIfFull();
    }
    std::string& Raw() { return data_; }
    void FlushIfFull() {
        if (data_.size() >= kChunk) {
            Flush();
        }
    }
    void Flush() {
        target_.WriteString(data_);
        data_.clear();
    }

  private:
    static constexpr std::size_t kChunk = 64 * 1024;
    TStream& target_;
    std::string data_;
};

}  // namespace rtl::objstream
