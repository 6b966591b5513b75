#pragma once

#include <QString>
#include <functional>

struct Context;

// Fetches one image address into a file; true when a whole 2xx reply was stored.
using ImageDownloader = std::function<bool(const QString& url, const QString& targetPath)>;

// True when the folder already holds a file of exactly that name (case included) among its
// "*.gif", "*.jpg" and "*.jpeg" files.
bool ChkArcImages(const QString& folder, const QString& name);

// Downloads the page's absolute GIF and JPEG images into the folder (each name once) and points
// every reference to each at its local name. Rewrites page in place and returns it.
QString Save_WebPage_Images(QString& page, const QString& folder, const ImageDownloader& download);

// The real downloader: a transfer channel of its own on the program's session, each download
// waited for while processing events and ended by the transfer time-out.
ImageDownloader channelImageDownloader(Context& ctx);

// File > Export Item as: Index 0 "Web Page Text Only", 1 "Web Page Text and Images".
void MnuSubExport_Click(Context& ctx, int Index);
