// Publishes a colour profile for the first screen as colour managers do:
// the root window's _ICC_PROFILE property, 8-bit CARDINALs.
//   set_root_profile FILE

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    std::FILE *file = std::fopen(argv[1], "rb");
    if (!file)
        return 1;
    std::vector<unsigned char> bytes(1 << 22);
    const size_t length = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 1;
    const char *name = "_ICC_PROFILE";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom)
        return 1;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // Checked: the reply says the server has set it before we go.
    xcb_generic_error_t *error = xcb_request_check(
        connection, xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, screen->root, atom->atom,
                                                XCB_ATOM_CARDINAL, 8, uint32_t(length), bytes.data()));
    std::free(atom);
    xcb_disconnect(connection);
    if (error) {
        std::free(error);
        return 1;
    }
    return 0;
}
