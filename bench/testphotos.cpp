#include "testphotos.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <memory>

#include <jpeglib.h>

namespace {

// A lattice value in [-1, 1] from integer coordinates: a hash, so nothing
// has to be stored however large the picture.
quint32 mix(quint32 x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

float lattice(int x, int y, quint32 salt)
{
    return float(mix(quint32(x) * 0x9e3779b1U ^ mix(quint32(y) + salt))) * (2.0f / 4294967295.0f) - 1.0f;
}

// One octave of value noise (smoothly interpolated random lattice values,
// cell pixels apart), produced a row at a time.
class Octave
{
public:
    Octave(int width, int cell, quint32 salt)
        : m_cell(std::max(1, cell)), m_salt(salt), m_index(size_t(width)), m_fade(size_t(width)),
          m_columns(size_t(width / m_cell + 3))
    {
        for (int x = 0; x < width; ++x) {
            const float g = (float(x) + 0.5f) / float(m_cell);
            const int i = int(g);
            m_index[size_t(x)] = i;
            m_fade[size_t(x)] = smooth(g - float(i));
        }
    }

    void startRow(int y)
    {
        const float g = (float(y) + 0.5f) / float(m_cell);
        const int i = int(g);
        const float t = smooth(g - float(i));
        for (size_t c = 0; c < m_columns.size(); ++c) {
            const float above = lattice(int(c), i, m_salt);
            m_columns[c] = above + (lattice(int(c), i + 1, m_salt) - above) * t;
        }
    }

    // out[x] += amplitude * noise(x) along the row started last.
    void addTo(float *out, float amplitude) const
    {
        const size_t width = m_index.size();
        for (size_t x = 0; x < width; ++x) {
            const float left = m_columns[size_t(m_index[x])];
            const float right = m_columns[size_t(m_index[x]) + 1];
            out[x] += amplitude * (left + (right - left) * m_fade[x]);
        }
    }

private:
    static float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

    int m_cell;
    quint32 m_salt;
    std::vector<int> m_index;
    std::vector<float> m_fade;
    std::vector<float> m_columns;
};

// A sum of octaves, each given by its cell size and amplitude.
struct Layer
{
    std::vector<Octave> octaves;
    std::vector<float> amplitudes;
    std::vector<float> row;

    Layer(int width, quint32 salt, std::initializer_list<std::pair<int, float>> cells) : row(size_t(width))
    {
        for (const auto &[cell, amplitude] : cells) {
            octaves.emplace_back(width, cell, salt + quint32(octaves.size()) * 7919U);
            amplitudes.push_back(amplitude);
        }
    }

    const std::vector<float> &at(int y)
    {
        std::fill(row.begin(), row.end(), 0.0f);
        for (size_t i = 0; i < octaves.size(); ++i) {
            octaves[i].startRow(y);
            octaves[i].addTo(row.data(), amplitudes[i]);
        }
        return row;
    }
};

unsigned char toByte(float value)
{
    return static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
}

// --- Writing ------------------------------------------------------------------

struct WriteSession
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errorManager;
    std::jmp_buf fatalError;
    char message[JMSG_LENGTH_MAX];
};

struct WriteSessionOwner
{
    WriteSession session{};
    ~WriteSessionOwner() { jpeg_destroy_compress(&session.cinfo); }
};

[[noreturn]] void onWriteError(j_common_ptr cinfo)
{
    WriteSession &session = *static_cast<WriteSession *>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, session.message);
    std::longjmp(session.fatalError, 1);
}

bool compress(WriteSession &s, std::FILE *file, const unsigned char *rgb, int width, int height, bool progressive,
              int quality, const QByteArray &profile)
{
    s.cinfo.err = jpeg_std_error(&s.errorManager);
    s.errorManager.error_exit = onWriteError;
    s.cinfo.client_data = &s;
    if (setjmp(s.fatalError))
        return false;

    // 1. The compressor, writing to the file.
    jpeg_create_compress(&s.cinfo);
    jpeg_stdio_dest(&s.cinfo, file);

    // 2. What a camera writes: YCbCr, chroma halved both ways, the standard
    //    tables scaled to the quality.
    s.cinfo.image_width = JDIMENSION(width);
    s.cinfo.image_height = JDIMENSION(height);
    s.cinfo.input_components = 3;
    s.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, quality, TRUE);
    s.cinfo.comp_info[0].h_samp_factor = 2;
    s.cinfo.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
        s.cinfo.comp_info[c].h_samp_factor = 1;
        s.cinfo.comp_info[c].v_samp_factor = 1;
    }
    if (progressive)
        jpeg_simple_progression(&s.cinfo);

    // 3. The rows, then the end of the stream.
    jpeg_start_compress(&s.cinfo, TRUE);
    if (!profile.isEmpty())
        jpeg_write_icc_profile(&s.cinfo, reinterpret_cast<const JOCTET *>(profile.constData()),
                               unsigned(profile.size()));
    const size_t stride = size_t(width) * 3;
    while (s.cinfo.next_scanline < s.cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char *>(rgb + s.cinfo.next_scanline * stride);
        jpeg_write_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_finish_compress(&s.cinfo);
    return true;
}

} // namespace

std::vector<unsigned char> makePhotoPixels(QSize size, unsigned seed)
{
    const int width = size.width();
    const int height = size.height();
    const int h = height;
    const quint32 salt = mix(seed + 1);

    // Scene-sized features scale with the picture; texture and grain are a
    // matter of pixels, as a sharper camera resolves finer detail.
    Layer shapes(width, salt + 1, {{h / 2, 45}, {h / 4, 28}, {h / 8, 17}, {h / 16, 10}, {h / 32, 6}, {h / 64, 4}});
    Layer bigObjects(width, salt + 2, {{h / 6, 1}});
    Layer smallObjects(width, salt + 3, {{h / 20, 1}});
    Layer textureMask(width, salt + 4, {{h / 5, 1}, {h / 10, 0.4f}});
    // Texture as strong as a camera's at full size: sampling the nearest
    // pixel to shrink a 24 MP picture to 1620 x 1080 scores about 34 dB
    // against Lanczos here, as it does on camera photos.
    Layer texture(width, salt + 5, {{24, 36}, {12, 33}, {6, 30}, {3, 24}, {2, 18}});
    Layer chromaA(width, salt + 6, {{h / 3, 35}, {h / 12, 15}});
    Layer chromaB(width, salt + 7, {{h / 3, 30}, {h / 12, 12}});
    Layer textureChroma(width, salt + 8, {{6, 8}});

    // An edge is a crossing of zero by a slow noise, made steep: about two
    // pixels wide whatever the cell, as a good lens draws it.
    const float bigSharpness = float(h / 6) / 1.5f;
    const float smallSharpness = float(h / 20) / 1.5f;

    std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        const std::vector<float> &shape = shapes.at(y);
        const std::vector<float> &big = bigObjects.at(y);
        const std::vector<float> &small = smallObjects.at(y);
        const std::vector<float> &mask = textureMask.at(y);
        const std::vector<float> &fine = texture.at(y);
        const std::vector<float> &a = chromaA.at(y);
        const std::vector<float> &b = chromaB.at(y);
        const std::vector<float> &fineChroma = textureChroma.at(y);
        const float v = float(y) / float(height);
        unsigned char *out = rgb.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(x);
            const float u = float(x) / float(width);
            const float textured = std::clamp((mask[i] + 0.1f) / 0.35f, 0.0f, 1.0f);
            const float light = 150.0f - 70.0f * v + 25.0f * u + shape[i]
                                + 22.0f * std::clamp(big[i] * bigSharpness, -1.0f, 1.0f)
                                + 14.0f * std::clamp(small[i] * smallSharpness, -1.0f, 1.0f) + textured * fine[i];
            const float ca = a[i] + textured * fineChroma[i];
            const float cb = b[i];
            const quint32 noise = mix(quint32(x) * 0x85ebca6bU ^ mix(quint32(y) ^ salt));
            const auto grain = [noise](int shift) {
                // Two uniform bytes summed: a bell-shaped spread of about 3.3 levels.
                return (float((noise >> shift) & 0xff) + float((noise >> (shift + 8)) & 0xff) - 255.0f) * (4.0f / 127.5f);
            };
            out[0] = toByte(light + ca + grain(0));
            out[1] = toByte(light - 0.45f * ca - 0.35f * cb + grain(8));
            out[2] = toByte(light + cb + grain(16));
            out += 3;
        }
    }
    return rgb;
}

QString writePhotoJpeg(const QString &path, const std::vector<unsigned char> &rgb, QSize size, bool progressive,
                       int quality, const QByteArray &profile)
{
    if (rgb.size() != size_t(size.width()) * size_t(size.height()) * 3)
        return QStringLiteral("the pixels are not of the size given");
    const auto close = [](std::FILE *f) { std::fclose(f); };
    std::unique_ptr<std::FILE, decltype(close)> file(std::fopen(QFile::encodeName(path).constData(), "wb"), close);
    if (!file)
        return QStringLiteral("cannot create %1").arg(path);
    WriteSessionOwner owner;
    if (!compress(owner.session, file.get(), rgb.data(), size.width(), size.height(), progressive, quality, profile))
        return QString::fromLatin1(owner.session.message);
    if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
        return QStringLiteral("cannot write %1").arg(path);
    return {};
}
