#include "Runtime/GfxDevice/VBO.h"

VBO::VBO()
{
}

VBO::~VBO()
{
    Unlink();
}

void VBOListNode::Unlink()
{
    if (next == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = next = nullptr;
}

bool VBO::HasStreamWithMode(uint8_t mode) const
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if (m_SourceStreams[s].channelMask != 0 && m_StreamMode[s] == mode)
            return true;
    return false;
}
