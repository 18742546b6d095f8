#pragma once
// Marks a file so that device backups skip it.
//
// Sets the extended attribute "user.com.apple.MobileBackup" to one byte of
// value 1. Returns the system call's result (0 on success, -1 where the file
// system does not allow user attributes); callers ignore it.
int ExcludeFromBackup(const char* path);

// The attribute's name on this machine.
extern const char* const kExcludeFromBackupAttribute;
