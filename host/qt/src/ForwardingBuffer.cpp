#include "ForwardingBuffer.h"

namespace pagehost {

ForwardingBuffer::int_type ForwardingBuffer::overflow(int_type c)
{
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        pending_ += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
}

std::streamsize ForwardingBuffer::xsputn(const char* text, std::streamsize count)
{
    pending_.append(text, std::size_t(count));
    return count;
}

int ForwardingBuffer::sync()
{
    if (pending_.empty())
        return 0;
    // The sink may write here again (it should not): hand on a copy.
    const std::string text = std::move(pending_);
    pending_.clear();
    sink_(text);
    return 0;
}

} // namespace pagehost
