#pragma once

#include "ShutdownManagerItem.h"

// Owns a T and deletes it at shutdown; a second kill does nothing.
template<typename T> class PointerShutdownItem : public ShutdownManagerItem
{
public:
    PointerShutdownItem(T* pointer, int priority)
        : ShutdownManagerItem(priority)
        , m_pointer(pointer)
    {
    }

    void kill() override
    {
        if (m_pointer) {
            delete m_pointer;
            m_pointer = nullptr;
        }
    }

private:
    T* m_pointer;
};

template<typename T> PointerShutdownItem<T>* createPointerShutdownItem(T* pointer, int priority)
{
    return new PointerShutdownItem<T>(pointer, priority);
}
