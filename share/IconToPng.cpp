// rowdesk_icon_to_png: writes the program's icon picture as a PNG file, for
// the icon theme, at build time; the picture itself stays the one XPM that
// the program also carries, so the two never differ.
//   rowdesk_icon_to_png INPUT OUTPUT.png
// Exits with 1, and a line on standard error, when the input cannot be read
// or the output cannot be written.
#include <QImage>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT.png\n", argv[0]);
        return 1;
    }
    const QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull()) {
        std::fprintf(stderr, "%s: cannot read the picture %s\n", argv[0], argv[1]);
        return 1;
    }
    if (!picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
