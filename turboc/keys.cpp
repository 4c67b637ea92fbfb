#include "turboc/keys.h"

#include "platform/textcon/textcon.h"
#include "turboc/bios.h"

namespace {

constexpr int kNone = -1;
int g_looked_at = kNone;    // a whole key, as bioskey gives it
int g_second_byte = kNone;  // the scan code still due after getch gave a 0

// The scan code of the key that types `c` on the PC's US keyboard (shifted
// or with Ctrl, the key's own code); 0 for a character no key types.
int ScanCodeOf(unsigned char c) {
    static const unsigned char kCodes[128] = {
        // Ctrl+@ .. Ctrl+_ (0x00..0x1F): the letter keys; 8, 9, 13 and 27
        // are Backspace, Tab, Enter and Esc.
        0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x0E, 0x0F, 0x24, 0x25, 0x26, 0x1C, 0x31, 0x18,
        0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x01, 0x2B, 0x1B, 0x07, 0x0C,
        // ' ' ! " # $ % & ' ( ) * + , - . /
        0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
        // 0..9 : ; < = > ?
        0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
        // @ A..O
        0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
        // P..Z [ \ ] ^ _
        0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
        // ` a..o
        0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
        // p..z { | } ~ DEL
        0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,
    };
    return c < 128 ? kCodes[c] : 0;
}

// One whole key from the console: an extended key's 0 and code together.
int ReadWholeKey() {
    unsigned char c = static_cast<unsigned char>(ReadKey());
    if (c == 0) return static_cast<unsigned char>(ReadKey()) << 8;
    return ScanCodeOf(c) << 8 | c;
}

} // namespace

namespace qm70_turboc {

bool KeyWaiting() {
    return g_looked_at != kNone || g_second_byte != kNone || KeyPressed();
}

int NextKeyByte() {
    if (g_second_byte != kNone) {
        int code = g_second_byte;
        g_second_byte = kNone;
        return code;
    }
    if (g_looked_at != kNone) {
        int key = g_looked_at;
        g_looked_at = kNone;
        if ((key & 0xFF) == 0) g_second_byte = key >> 8;
        return key & 0xFF;
    }
    return static_cast<unsigned char>(ReadKey());
}

int BiosKey(int command) {
    switch (command) {
    case 0: {
        if (g_looked_at != kNone) {
            int key = g_looked_at;
            g_looked_at = kNone;
            return key;
        }
        // After getch gave an extended key's 0, its code is what is left.
        if (g_second_byte != kNone) {
            int code = g_second_byte;
            g_second_byte = kNone;
            return code << 8;
        }
        return ReadWholeKey();
    }
    case 1:
        if (g_looked_at == kNone && g_second_byte == kNone && KeyPressed())
            g_looked_at = ReadWholeKey();
        return g_looked_at == kNone ? 0 : g_looked_at;
    default:
        return 0;
    }
}

} // namespace qm70_turboc
