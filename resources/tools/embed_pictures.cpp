// Turns the PNG pictures into ready pixels compiled into the program, so
// that showing one at run time costs neither decoding nor a look through
// Qt's image plugins:
//   embed_pictures OUTPUT.cpp PICTURE.png...
// A picture named NAME@2x.png is the double-resolution form of NAME.
#include <QFileInfo>
#include <QImage>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: embed_pictures OUTPUT.cpp PICTURE.png...\n");
        return 2;
    }
    std::string out =
        "// Made by embed_pictures from resources/pictures; do not edit.\n"
        "#include \"pictures.h\"\n\n"
        "namespace kelmora::ui::picture_data {\nnamespace {\n";
    std::string table;
    for (int i = 2; i < argc; ++i) {
        const QImage read(QString::fromLocal8Bit(argv[i]));
        if (read.isNull()) {
            std::fprintf(stderr, "embed_pictures: cannot read %s\n", argv[i]);
            return 1;
        }
        const QImage image = read.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const std::string name =
            QFileInfo(QString::fromLocal8Bit(argv[i])).completeBaseName().toStdString();
        out += "const uint32_t kPixels" + std::to_string(i) + "[] = {";
        char hex[16];
        int column = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                std::snprintf(hex, sizeof hex, "0x%08x,", line[x]);
                out += (column++ % 8 == 0 ? "\n    " : " ");
                out += hex;
            }
        }
        out += "\n};\n";
        table += "    {\"" + name + "\", " + std::to_string(image.width()) + ", " +
                 std::to_string(image.height()) + ", kPixels" + std::to_string(i) + "},\n";
    }
    out += "}  // namespace\n\nconst TPicture kPictures[] = {\n" + table + "};\n" +
           "const std::size_t kPictureCount = sizeof(kPictures) / sizeof(kPictures[0]);\n\n"
           "}  // namespace kelmora::ui::picture_data\n";
    FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "embed_pictures: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
