#include "platform/ContentDecoder.h"

#include <zlib.h>

struct ContentDecoder::Stream {
    z_stream z{};
    bool open = false;
    ~Stream() {
        if (open) inflateEnd(&z);
    }
    bool init(int windowBits) {
        if (open) inflateEnd(&z);
        z = z_stream{};
        open = inflateInit2(&z, windowBits) == Z_OK;
        return open;
    }
};

namespace {
// zlib's window bits: 15 with 16 added reads gzip alone, negative reads raw deflate.
constexpr int kGzipBits = 15 + 16;
constexpr int kZlibBits = 15;
constexpr int kRawBits = -15;
} // namespace

std::unique_ptr<ContentDecoder> ContentDecoder::forEncoding(const QByteArray& contentEncoding) {
    const QByteArray e = contentEncoding.trimmed().toLower();
    Kind kind;
    if (e.isEmpty() || e == "identity")
        kind = Kind::Identity;
    else if (e == "gzip" || e == "x-gzip")
        kind = Kind::Gzip;
    else if (e == "deflate")
        kind = Kind::Deflate;
    else
        return nullptr;
    return std::unique_ptr<ContentDecoder>(new ContentDecoder(kind));
}

ContentDecoder::ContentDecoder(Kind kind) : kind_(kind) {}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::complete() const {
    // No bytes at all is an empty body, whatever the encoding declared.
    return kind_ == Kind::Identity || ended_ || !started_;
}

ContentDecoder::Result ContentDecoder::feed(const QByteArray& encoded, const Take& take) {
    if (encoded.isEmpty()) return Result::Ok;
    if (kind_ == Kind::Identity) {
        for (qsizetype at = 0; at < encoded.size(); at += kPieceBytes)
            if (!take(encoded.constData() + at, qMin(kPieceBytes, encoded.size() - at)))
                return Result::Stopped;
        return Result::Ok;
    }
    if (!started_) {
        started_ = true;
        stream_ = std::make_unique<Stream>();
        // "deflate" is meant wrapped (zlib), yet many servers send it raw: the wrapper's two bytes
        // name the method and check themselves.
        int bits = kGzipBits;
        if (kind_ == Kind::Deflate) {
            const int head = encoded.size() >= 2 ? quint8(encoded[0]) << 8 | quint8(encoded[1]) : 0;
            bits = (head >> 8 & 0x0F) == 8 && head % 31 == 0 ? kZlibBits : kRawBits;
        }
        if (!stream_->init(bits)) return Result::Failed;
    }
    z_stream& z = stream_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(encoded.constData()));
    z.avail_in = uInt(encoded.size());
    char out[kPieceBytes];
    while (z.avail_in > 0) {
        if (ended_) {
            // Only gzip may hold a further member; anything else after the end is no body.
            if (kind_ != Kind::Gzip || inflateReset(&z) != Z_OK) return Result::Failed;
            ended_ = false;
        }
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = uInt(sizeof out);
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return Result::Failed;
        const qsizetype made = qsizetype(sizeof out) - qsizetype(z.avail_out);
        if (made > 0 && !take(out, made)) return Result::Stopped;
        if (rc == Z_STREAM_END) {
            ended_ = true;
            continue;
        }
        // Neither input taken nor output made: the stream can go no further with these bytes.
        if (made == 0 && rc == Z_BUF_ERROR) return Result::Failed;
        // The output was full: the input may still hold more of it.
    }
    // What is left inside zlib's window comes out with the next call; drain it now.
    for (;;) {
        if (ended_) break;
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = uInt(sizeof out);
        const int rc = inflate(&z, Z_NO_FLUSH);
        const qsizetype made = qsizetype(sizeof out) - qsizetype(z.avail_out);
        if (made > 0 && !take(out, made)) return Result::Stopped;
        if (rc == Z_STREAM_END) ended_ = true;
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return Result::Failed;
        if (made == 0) break;
    }
    return Result::Ok;
}
