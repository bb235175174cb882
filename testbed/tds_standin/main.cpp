// tds-standin: the TDS stand-in as a program, for the demo and end-to-end
// tests. Prints "port=N" first, then serves until SIGTERM or SIGINT.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "testbed/tds_standin/standin.h"

namespace {

constexpr char kUso[] =
    "usage: tds-standin [--port N] [--login USER[:PASSWORD]] [--database NAME]...\n"
    "                   [--fail TEXT=NUMBER [--fail-message TEXT]]... [--drop TEXT]...\n"
    "                   [--hold TEXT=MS] [--hold-login MS] [--refuse-login LENGTH]\n"
    "                   [--transcript FILE]\n"
    "  --login USER without a password reads it from TDS_STANDIN_PASSWORD.\n"
    "  --fail-message gives the message of the --fail before it.\n"
    "  --refuse-login refuses every login with an 18456 of LENGTH characters.\n";

template <typename T>
bool Numero(std::string_view texto, T* valor) {
  // The whole text must be a number that fits T: "80x", "" and a value out of range all fail. T
  // comes from the field being filled, so the range check follows the field's type.
  const auto r = std::from_chars(texto.data(), texto.data() + texto.size(), *valor);
  return r.ec == std::errc() && r.ptr == texto.data() + texto.size();
}

// "TEXT=VALUE", cut at the last "=" so the text may hold one.
bool Par(std::string_view arg, std::string* texto, std::string_view* valor) {
  // "a=b=5" gives "a=b" and "5". An empty text is refused here; an empty value passes and is then
  // refused by Numero.
  const size_t igual = arg.rfind('=');
  if (igual == std::string_view::npos || igual == 0) return false;
  *texto = std::string(arg.substr(0, igual));
  *valor = arg.substr(igual + 1);
  return true;
}

// Returns 2 for a bad command line, which main passes on as the exit code; a server that can't
// start gives 1.
int Uso(const char* motivo) {
  std::fprintf(stderr, "tds-standin: %s\n%s", motivo, kUso);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tds_standin::Opciones op;
  op.guardaEnMemoria = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view opcion = argv[i];
    if (opcion == "--help" || opcion == "-h") {
      std::fputs(kUso, stdout);
      return 0;
    }
    if (i + 1 >= argc) return Uso("missing value");
    const std::string_view valor = argv[++i];
    if (opcion == "--port") {
      if (!Numero(valor, &op.puerto)) return Uso("bad --port");
    } else if (opcion == "--login") {
      const size_t dos = valor.find(':');
      op.usuario = std::string(valor.substr(0, dos));
      if (dos != std::string_view::npos) {
        op.clave = std::string(valor.substr(dos + 1));
      } else if (const char* clave = std::getenv("TDS_STANDIN_PASSWORD")) {
        op.clave = clave;
      }
      if (op.usuario.empty()) return Uso("bad --login");
    } else if (opcion == "--database") {
      op.basesDatos.emplace_back(valor);
    } else if (opcion == "--fail") {
      tds_standin::FalloGuionado f;
      std::string_view numero;
      if (!Par(valor, &f.texto, &numero) || !Numero(numero, &f.numero)) return Uso("bad --fail");
      f.clase = (f.numero == 2627 || f.numero == 2601) ? 14 : 16;
      op.fallos.push_back(std::move(f));
    } else if (opcion == "--fail-message") {
      if (op.fallos.empty()) return Uso("--fail-message without --fail");
      op.fallos.back().mensaje = std::string(valor);
    } else if (opcion == "--refuse-login") {
      if (!Numero(valor, &op.rechazoLogin) || op.rechazoLogin == 0) return Uso("bad --refuse-login");
    } else if (opcion == "--drop") {
      if (valor.empty()) return Uso("bad --drop");
      op.cortes.emplace_back(valor);
    } else if (opcion == "--hold") {
      std::string_view ms;
      int64_t n = 0;
      if (!Par(valor, &op.retenerTexto, &ms) || !Numero(ms, &n) || n < 0) return Uso("bad --hold");
      op.retener = std::chrono::milliseconds(n);
    } else if (opcion == "--hold-login") {
      int64_t n = 0;
      if (!Numero(valor, &n) || n < 0) return Uso("bad --hold-login");
      op.retenerLogin = std::chrono::milliseconds(n);
    } else if (opcion == "--transcript") {
      op.transcripcion = std::string(valor);
    } else {
      return Uso("unknown option");
    }
  }

  // The server's threads inherit this mask, so only sigwait sees the signals.
  sigset_t senales;
  sigemptyset(&senales);
  sigaddset(&senales, SIGTERM);
  sigaddset(&senales, SIGINT);
  pthread_sigmask(SIG_BLOCK, &senales, nullptr);

  tds_standin::Servidor servidor(std::move(op));
  std::string error;
  if (!servidor.Inicia(&error)) {
    std::fprintf(stderr, "tds-standin: %s\n", error.c_str());
    return 1;
  }
  std::printf("port=%u\n", static_cast<unsigned>(servidor.Puerto()));
  std::fflush(stdout);

  int senal = 0;
  while (sigwait(&senales, &senal) != 0) {
  }
  servidor.Detiene();
  return 0;
}
