#pragma once

#include <QByteArray>
#include <functional>
#include <memory>

// Undoes a reply's Content-Encoding as its bytes arrive, handing on the decoded bytes in pieces
// of at most kPieceBytes, so a small compressed body that decodes to gigabytes is never held
// whole: the taker stops it as soon as it has enough. gzip (also "x-gzip") and deflate (with or
// without its zlib wrapper); no encoding, or "identity", passes the bytes on as they are.
class ContentDecoder {
public:
    static constexpr qsizetype kPieceBytes = 64 * 1024;
    // Takes a decoded piece; false stops the decoding there.
    using Take = std::function<bool(const char* data, qsizetype size)>;
    enum class Result { Ok, Stopped, Failed };

    // Null when the encoding is one this decoder does not know.
    static std::unique_ptr<ContentDecoder> forEncoding(const QByteArray& contentEncoding);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    Result feed(const QByteArray& encoded, const Take& take);
    // Whether what was fed is a whole body: a compressed one has reached its end.
    bool complete() const;

private:
    enum class Kind { Identity, Gzip, Deflate };
    explicit ContentDecoder(Kind kind);
    struct Stream;

    Kind kind_;
    std::unique_ptr<Stream> stream_;
    bool ended_ = false;
    bool started_ = false;
};
