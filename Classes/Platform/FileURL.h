#pragma once
// File URLs of this machine's files.
#include <string>

// A file URL's path, percent-decoded ("file:///a%20b.mp4" gives "/a b.mp4");
// empty when the URL is no file URL, names another host than "localhost",
// or is malformed (a bad or NUL escape).
std::string FilePathOfURL(const std::string& url);
// The file URL of an absolute path, percent-encoded so that FilePathOfURL
// gives the path back.
std::string FileURLOfPath(const std::string& path);
