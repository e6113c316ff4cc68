#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace OrvaneTest {

// A second client of an X server that watches a program's top-level window
// from outside: it damages a patch of the window (paints it in a colour of
// its own and tells the program the patch was exposed) and times how long
// the program takes to paint it over. A program whose GUI thread is held
// up never does; one that turns its event loop answers in milliseconds.
class WindowProbe
{
public:
    explicit WindowProbe(const QString& display)
    {
        int screenNumber = 0;
        m_connection = xcb_connect(display.toLatin1().constData(), &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        m_root = screens.data->root;
        m_netWmName = atom("_NET_WM_NAME");
        m_utf8 = atom("UTF8_STRING");
    }
    ~WindowProbe()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    WindowProbe(const WindowProbe&) = delete;
    WindowProbe& operator=(const WindowProbe&) = delete;

    bool isValid() const { return m_connection && !xcb_connection_has_error(m_connection); }

    // Takes the viewable top-level window whose name begins with prefix.
    bool findWindow(const QString& prefix)
    {
        m_window = XCB_NONE;
        if (!isValid())
            return false;
        auto* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return false;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && m_window == XCB_NONE; ++i) {
            if (isViewable(children[i]) && name(children[i]).startsWith(prefix))
                m_window = children[i];
        }
        std::free(tree);
        if (m_window == XCB_NONE || !geometry())
            return false;
        // Where the window has native children, the one at its middle is
        // what shows there and what is told of the damage.
        for (;;) {
            auto* at = xcb_translate_coordinates_reply(
                m_connection,
                xcb_translate_coordinates(m_connection, m_window, m_window, qint16(m_width / 2), qint16(m_height / 2)),
                nullptr);
            const xcb_window_t child = at ? at->child : XCB_NONE;
            std::free(at);
            if (child == XCB_NONE || !isViewable(child))
                break;
            m_window = child;
            if (!geometry())
                return false;
        }
        // A graphics context of the window's own depth (24, or 32 with
        // an alpha channel, which the colour then has opaque).
        if (m_gc)
            xcb_free_gc(m_connection, m_gc);
        m_gc = xcb_generate_id(m_connection);
        const uint32_t colour[] = {m_depth == 32 ? 0xff000000u | PATCH_COLOUR : PATCH_COLOUR};
        xcb_create_gc(m_connection, m_gc, m_window, XCB_GC_FOREGROUND, colour);
        return true;
    }

    // What the last look found, for a test's message.
    QString describe() const
    {
        return QStringLiteral("window 0x%1, %2x%3, depth %4 %5").arg(m_window, 0, 16).arg(m_width).arg(m_height).arg(m_depth).arg(m_lastError);
    }

    // Damages the patch and waits up to timeoutMs for the program to paint
    // it; the time that took in ms, -1 when it did not, -2 when the patch
    // could not be painted (no window).
    qint64 repaintMs(int timeoutMs)
    {
        if (!m_gc || !geometry())
            return -2;
        // The first of a few places that no other window (a message box)
        // covers: there the patch shows.
        const QPoint places[] = {{m_width * 3 / 4, m_height * 3 / 4}, {m_width / 4, m_height * 3 / 4},
                                 {m_width * 3 / 4, m_height / 4}, {m_width / 4, m_height / 4},
                                 {m_width / 2, m_height / 2}};
        xcb_rectangle_t patch = {};
        bool painted = false;
        for (const QPoint& place : places) {
            patch = {qint16(place.x()), qint16(place.y()), PATCH_SIZE, PATCH_SIZE};
            xcb_poly_fill_rectangle(m_connection, m_window, m_gc, 1, &patch);
            painted = patchShown(patch);
            if (painted)
                break;
        }
        if (!painted) {
            m_lastError = QStringLiteral("the patch shows nowhere");
            return -2;
        }
        xcb_expose_event_t expose = {};
        expose.response_type = XCB_EXPOSE;
        expose.window = m_window;
        expose.x = quint16(patch.x);
        expose.y = quint16(patch.y);
        expose.width = patch.width;
        expose.height = patch.height;
        expose.count = 0;
        QElapsedTimer clock;
        clock.start();
        xcb_send_event(m_connection, false, m_window, XCB_EVENT_MASK_EXPOSURE,
                       reinterpret_cast<const char*>(&expose));
        xcb_flush(m_connection);
        while (clock.elapsed() < timeoutMs) {
            if (!patchShown(patch))
                return clock.elapsed();
            QThread::msleep(5);
        }
        return -1;
    }

    // A digest of what the window shows now.
    QByteArray contentDigest()
    {
        if (!geometry())
            return QByteArray();
        auto* image = xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, 0, 0, m_width, m_height, ~0u),
            nullptr);
        if (!image)
            return QByteArray();
        const QByteArray digest = QCryptographicHash::hash(
            QByteArray::fromRawData(reinterpret_cast<const char*>(xcb_get_image_data(image)),
                                    xcb_get_image_data_length(image)),
            QCryptographicHash::Md5);
        std::free(image);
        return digest;
    }

private:
    static constexpr uint32_t PATCH_COLOUR = 0x13579b;
    static constexpr quint16 PATCH_SIZE = 12;

    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(qstrlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return found;
    }

    bool isViewable(xcb_window_t window)
    {
        auto* attributes = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return viewable;
    }

    QString name(xcb_window_t window)
    {
        auto* property = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_netWmName, m_utf8, 0, 256), nullptr);
        QString text;
        if (property)
            text = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(property)),
                                     xcb_get_property_value_length(property));
        std::free(property);
        return text;
    }

    bool geometry()
    {
        if (m_window == XCB_NONE)
            return false;
        auto* reply = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_window), nullptr);
        if (!reply)
            return false;
        m_width = reply->width;
        m_height = reply->height;
        m_depth = reply->depth;
        std::free(reply);
        return m_width > PATCH_SIZE && m_height > PATCH_SIZE;
    }

    // Whether any pixel of the patch still has the probe's colour.
    bool patchShown(const xcb_rectangle_t& patch)
    {
        xcb_generic_error_t* error = nullptr;
        auto* image = xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, patch.x, patch.y,
                          patch.width, patch.height, ~0u),
            &error);
        if (!image) {
            m_lastError = QStringLiteral("image: error %1").arg(error ? error->error_code : -1);
            std::free(error);
            return false;
        }

        bool shown = false;
        const uint8_t* data = xcb_get_image_data(image);
        const int length = xcb_get_image_data_length(image);
        // Four bytes a pixel at depth 24 and 32, blue first.
        for (int i = 0; i + 3 < length && !shown; i += 4) {
            const uint32_t pixel = uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16;
            shown = pixel == PATCH_COLOUR;
        }
        std::free(image);
        return shown;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_window_t m_window = XCB_NONE;
    xcb_gcontext_t m_gc = 0;
    xcb_atom_t m_netWmName = XCB_NONE;
    xcb_atom_t m_utf8 = XCB_NONE;
    quint16 m_width = 0;
    quint16 m_height = 0;
    quint8 m_depth = 0;
    QString m_lastError;
};

}
