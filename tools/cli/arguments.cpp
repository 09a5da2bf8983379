// SPDX-License-Identifier: GPL-3.0-or-later
#include "arguments.h"

namespace {

constexpr char16_t kEscape = 0xDC00; // an escaped byte b is kEscape + b (b >= 0x80)

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at `at`, 0 when the byte there starts none: no
// overlong forms, no surrogates, nothing above U+10FFFF.
int sequenceLength(const QByteArray &s, int at)
{
    const auto byte = [&](int i) { return at + i < s.size() ? static_cast<unsigned char>(s[at + i]) : 0u; };
    const unsigned c = byte(0);
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return continuation(byte(1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return byte(1) >= lo && byte(1) <= hi && continuation(byte(2)) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return byte(1) >= lo && byte(1) <= hi && continuation(byte(2)) && continuation(byte(3)) ? 4 : 0;
    }
    return 0;
}

bool escapedByte(const QString &text, int i)
{
    const char16_t c = text[i].unicode();
    if (c < kEscape + 0x80 || c > kEscape + 0xFF)
        return false;
    // A low surrogate right after a high one is half of a real character.
    return i == 0 || !text[i - 1].isHighSurrogate();
}

} // namespace

QString argumentText(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (int at = 0; at < bytes.size();) {
        const int n = sequenceLength(bytes, at);
        if (n == 0) {
            out += QChar(char16_t(kEscape + static_cast<unsigned char>(bytes[at])));
            ++at;
            continue;
        }
        out += QString::fromUtf8(bytes.constData() + at, n);
        at += n;
    }
    return out;
}

QByteArray argumentBytes(const QString &text)
{
    QByteArray out;
    int from = 0; // start of the text not yet converted
    for (int i = 0; i < text.size(); ++i) {
        if (!escapedByte(text, i))
            continue;
        out += text.mid(from, i - from).toUtf8();
        out += char(text[i].unicode() - kEscape);
        from = i + 1;
    }
    out += text.mid(from).toUtf8();
    return out;
}

QString shownText(const QString &text)
{
    QString out = text;
    for (int i = 0; i < out.size(); ++i)
        if (escapedByte(text, i))
            out[i] = QChar::ReplacementCharacter;
    return out;
}

QStringList argumentList(int argc, char **argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << argumentText(QByteArray(argv[i]));
    return list;
}
