// Collects a writer's output in one buffer reserved up front and hands it to a stream in large
// pieces.
//
// Writers either append whole pieces, or ask for room (Reserve), write up to that many bytes at
// the pointer they get and say where they stopped (Commit): no check per byte. A piece larger
// than the buffer goes to the stream directly, after what is buffered. The buffer refers to a
// stream its owner keeps alive; Flush() raises what the stream raises. Used from one thread.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/rtl/Classes.h"

namespace rtl::objstream {

// Copies bytes to p and answers the end of the copy; an empty view may have no data at all.
inline char* PutBytes(char* p, std::string_view bytes) {
    if (!bytes.empty()) {
        std::memcpy(p, bytes.data(), bytes.size());
    }
    return p + bytes.size();
}

class TOutputBuffer {
  public:
    static constexpr std::size_t kCapacity = 64 * 1024;

    explicit TOutputBuffer(TStream& target)
        : target_(target), data_(std::make_unique_for_overwrite<char[]>(kCapacity)), capacity_(kCapacity) {}

    // Room for `count` bytes at the end of what is buffered; Commit(end) keeps the bytes up to end.
    [[nodiscard]] char* Reserve(std::size_t count) {
        if (capacity_ - size_ < count) {
            MakeRoom(count);
        }
        return data_.get() + size_;
    }
    void Commit(char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

    void Append(std::string_view bytes) {
        if (capacity_ - size_ < bytes.size()) {
            Flush();
            if (bytes.size() > capacity_) {
                target_.WriteString(bytes);
                return;
            }
        }
        PutBytes(data_.get() + size_, bytes);
        size_ += bytes.size();
    }
    void Append(char c) {
        if (size_ == capacity_) {
            Flush();
        }
        data_[size_++] = c;
    }
    void Flush() {
        if (size_ != 0) {
            target_.WriteString(std::string_view(data_.get(), size_));
            size_ = 0;
        }
    }

  private:
    void MakeRoom(std::size_t count) {
        Flush();
        if (count > capacity_) {
            data_ = std::make_unique_for_overwrite<char[]>(count);
            capacity_ = count;
        }
    }

    TStream& target_;
    std::unique_ptr<char[]> data_;
    std::size_t capacity_;
    std::size_t size_ = 0;
};

}  // namespace rtl::objstream
