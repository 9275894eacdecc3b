# Run by cpack on the staged files before it packs them. Installing gives each file its mode
# (0755 for the program, 0644 for the rest), but the folders are made with the packer's umask:
# under umask 077 they would unpack as drwx------, which no other user can enter.
file(CHMOD_RECURSE "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
