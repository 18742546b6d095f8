/*
 * Marks a file by setting a one-byte extended attribute on it through setxattr.
 */
#include "Platform/Backup.h"
#include <sys/xattr.h>

const char* const kExcludeFromBackupAttribute = "user.com.apple.MobileBackup";

int ExcludeFromBackup(const char* path)
{
    const unsigned char value = 1;
    // Flags of 0 create the attribute or replace it, so marking a file twice works.
    return setxattr(path, kExcludeFromBackupAttribute, &value, sizeof(value), 0);
}
