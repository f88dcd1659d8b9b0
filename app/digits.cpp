/*
 * Writes a number with thousands separators by collecting its characters from the right and then
 * reversing them.
 */
#include "app/helpers.h"

BOOL GroupDigits(long long number, char* out, size_t size) {
  if (out == nullptr || size == 0) return FALSE;
  // Work on the magnitude as unsigned, where the most negative value fits too.
  unsigned long long n = number < 0 ? 0ULL - static_cast<unsigned long long>(number)
                                    : static_cast<unsigned long long>(number);
  char rev[kGroupedDigitsSize];
  size_t len = 0;
  int digits = 0;
  do {
    if (digits != 0 && digits % 3 == 0) rev[len++] = ',';
    rev[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
    ++digits;
  } while (n != 0);
  if (number < 0) rev[len++] = '-';
  // The final zero needs a byte too: "-1,024" has six characters, so a size of 6 is refused and 7
  // is enough.
  if (len >= size) {
    out[0] = '\0';
    return FALSE;
  }
  for (size_t i = 0; i < len; ++i) out[i] = rev[len - 1 - i];
  out[len] = '\0';
  return TRUE;
}
