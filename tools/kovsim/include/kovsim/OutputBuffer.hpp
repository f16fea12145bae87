#pragma once

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace kovsim {

// Text on its way to an output stream, gathered in blocks: the writers of a
// run put millions of small pieces, and the stream takes one write per
// block. Numbers are written with std::to_chars, without the stream's
// formatting. Write errors stay with the stream, for whoever checks it.
class OutputBuffer {
public:
    explicit OutputBuffer(std::ostream& out) : out_(&out) { text_.reserve(BLOCK + 1024); }
    ~OutputBuffer() { flush(); }
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    void put(std::string_view text)
    {
        text_.append(text.data(), text.size());
        spill();
    }
    void put(char c)
    {
        text_.push_back(c);
        spill();
    }
    template <typename Integer, typename = std::enable_if_t<std::is_integral_v<Integer>>>
    void number(Integer value)
    {
        char digits[24];
        const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
        text_.append(digits, static_cast<std::size_t>(end.ptr - digits));
        spill();
    }
    // `count` blanks.
    void blanks(std::size_t count)
    {
        text_.append(count, ' ');
        spill();
    }

    // Hands what is gathered to the stream.
    void flush()
    {
        if (!text_.empty()) {
            errno = 0;
            out_->write(text_.data(), static_cast<std::streamsize>(text_.size()));
            if (!*out_ && !failed_) {
                failed_ = true;
                error_ = errno;
            }
            text_.clear();
        }
    }

    // The errno of the first write the stream refused, 0 when none did or it
    // gave none.
    int error() const { return error_; }

private:
    static constexpr std::size_t BLOCK = 64u * 1024u;

    void spill()
    {
        if (text_.size() >= BLOCK) {
            flush();
        }
    }

    std::ostream* out_;
    std::string text_;
    bool failed_ = false;
    int error_ = 0;
};

} // namespace kovsim
