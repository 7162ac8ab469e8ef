/* A program of a library user, built by the installation test against the installed header and
 * library: initialises the library on the adapter named ADAPTER, prints the devices and exits 0
 * when there are COUNT of them. A failure is printed with its status code and name. */
#include <Orvxlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define STATUS_NAME(name, code, meaning) \
  case code:                             \
    return #name;

static const char* statusName(int status) {
  switch (status) {
    ORVX_STATUS_CODES(STATUS_NAME)
    default:
      return "unknown";
  }
}

static int failed(const char* function, int status) {
  fprintf(stderr, "%s failed: %d (%s)\n", function, status, statusName(status));
  return 1;
}

/* The adapter whose description is the interface name, alone or before " (". */
static int adapterNumber(const char* interface, int* number) {
  char description[ORVX_ADAPTER_DESCRIPTION_SIZE];
  int16_t count = 0;
  size_t length = strlen(interface);
  for (int16_t n = 0; n == 0 || n < count; ++n) {
    int status = ORVX_GetAdapterInfo(&count, (uint16_t)n, description);
    if (status != 0) return failed("ORVX_GetAdapterInfo", status);
    if (strncmp(description, interface, length) == 0 &&
        (description[length] == '\0' || strncmp(description + length, " (", 2) == 0)) {
      *number = n;
      return 0;
    }
  }
  fprintf(stderr, "no adapter %s\n", interface);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s ADAPTER COUNT\n", argv[0]);
    return 2;
  }
  int adapter = 0;
  if (adapterNumber(argv[1], &adapter) != 0) return 1;
  int32_t count = 0;
  int status = ORVX_Init((uint16_t)adapter, &count);
  if (status != 0) {
    ORVX_Close();
    return failed("ORVX_Init", status);
  }
  for (int32_t d = 0; d < count; ++d) {
    char name[ORVX_DEVICE_NAME_SIZE];
    if (ORVX_GetDeviceName((uint32_t)d, name) == 0) printf("%d %s\n", (int)d, name);
  }
  ORVX_Close();
  return count == atoi(argv[2]) ? 0 : 1;
}
