// The downloaded update package: its length and Ed25519 signature checked against the release
// key, its unpacking into a folder without letting any entry out of it, and where in it the
// program's files lie.
#pragma once

#include <QByteArray>
#include <QString>

#include "update/update_service.h"

// The release public key (32 bytes) built into the program: the build setting
// VELQUOR_RELEASE_PUBLIC_KEY. Its secret half never leaves the release machine.
QByteArray releasePublicKey();

// The program's file that a package must hold: "Velquor.exe" on Windows, "Velquor" elsewhere.
QString programFileName();

// What a release's signature is made over: the release's version and package file name as the
// feed names them, and the package's length and SHA-256 (32 bytes), one line each:
//   "Velquor release", "version 1.3.13", "file Velquor-1.3.13.zip", "size 3145728",
//   "sha256 <64 lower-case hex digits>", every line ending in a line feed.
// Signing this instead of the bare package binds the package to its release, so that an earlier
// signed package can never be served as a newer version.
QByteArray releaseManifest(const QString& version, const QString& fileName, qint64 length,
                           const QByteArray& sha256);

// Checks the package before anything of it is used: that the release is newer than this
// program, its length against the feed's size (when the feed gave one, that is above 0), and the
// detached signature (64 bytes, Ed25519) of its manifest for `release` against `publicKey`.
// Throws AppError saying which test failed.
void verifyPackage(const QString& packagePath, const UpdateInfo& release,
                   const QByteArray& signature, const QByteArray& publicKey);

// How many bytes a package of `packageSize` bytes may unpack into, in all and in any one entry:
// twenty times its size, and never more than a fixed ceiling of 1 GiB.
qint64 unpackLimit(qint64 packageSize);

// Unpacks the zip package into `targetDir` (created when missing). Every entry is checked first,
// and nothing is written when one is refused: absolute paths, ".." anywhere, links whose target
// is absolute, climbs with "..", or passes through another link of the package, entries reached
// through a link, and entries stating more than unpackLimit. Writing stops with a refusal once
// the bytes written pass unpackLimit. Throws AppError ("解压失败：" and the reason for an
// archive that cannot be read).
void unpackPackage(const QString& packagePath, const QString& targetDir);

// The folder of the unpacked package that holds the program: `appDir` itself, else its "dist".
// Throws AppError "更新包内容不完整（未找到 Velquor.exe）" (the program's name) otherwise, and
// refuses a payload that the installer could not copy whole: its program must be a regular file
// and not a link, and its "data", when there is one, a real folder.
QString payloadFolder(const QString& appDir);
