// The tds-standin program: options, "port=N", SIGTERM, transcript.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/testbed/cliente_odbc.h"

// Runs the server executable as a child process and checks it from outside: the port it prints,
// its answers to ODBC clients, its exit status and the transcript it leaves. Programa starts the
// child with its standard output on a pipe, and environ hands it this process's environment.
// PrimeraLinea comes first, as it waits for the line that carries the port; Termina then signals
// and reaps the child.
extern char** environ;

namespace {

using prueba_odbc::Cliente;
using prueba_odbc::Resultado;

class Programa {
 public:
  explicit Programa(std::vector<std::string> args) {
    args.insert(args.begin(), TDS_STANDIN_PROGRAMA);
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must not change until the spawn is
    // done.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int tubo[2];
    if (::pipe(tubo) != 0) return;
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    // The child writes its standard output into the pipe; the read end is of no use to it.
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], 1);
    posix_spawn_file_actions_addclose(&acciones, tubo[0]);
    // On failure pid_ must not keep a stray value. The checks for pid_ > 0 matter because kill
    // with -1 would signal every process it may.
    if (posix_spawn(&pid_, argv[0], &acciones, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&acciones);
    ::close(tubo[1]);
    // With the parent's write end closed, fgets meets end of file once the child exits, which is
    // how OpcionesInvalidas gets its empty line.
    salida_ = ::fdopen(tubo[0], "r");
  }
  // Covers a test that left early through an ASSERT: the child is killed and reaped, so none
  // outlives the test.
  ~Programa() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (salida_) std::fclose(salida_);
  }

  // Blocks until the child prints a line or closes its output. The newline stays in the result,
  // and std::stoi stops at it.
  std::string PrimeraLinea() {
    char linea[256] = {};
    if (!salida_ || !std::fgets(linea, sizeof linea, salida_)) return {};
    return linea;
  }

  // Sends the signal and returns the exit status (or -1).
  int Termina(int senal) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, senal);
    int estado = 0;
    ::waitpid(pid_, &estado, 0);
    // Keeps the destructor from signalling a pid that has been reaped and may now belong to
    // another process.
    pid_ = -1;
    // A child killed by the signal gives -1, so a result of 0 shows that it caught the signal and
    // left by itself.
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* salida_ = nullptr;
};

std::vector<std::string> Lineas(const std::string& ruta) {
  std::ifstream f(ruta);
  std::vector<std::string> v;
  for (std::string l; std::getline(f, l);) v.push_back(l);
  return v;
}

TEST(ProgramaStandin, SirveHastaSigtermYDejaLaTranscripcion) {
  const std::string transcripcion = ::testing::TempDir() + "programa_standin.jsonl";
  // Port 0 asks for any free port. The text of --fail may itself hold '=': "a=b=2627" means text
  // "a=b" and number 2627, so the split is at the last one.
  Programa p({"--port", "0", "--login", "sa:Cl4ve=;x", "--database", "ZEFI", "--fail", "a=b=2627", "--drop",
              "CORTA", "--transcript", transcripcion});
  const std::string primera = p.PrimeraLinea();
  ASSERT_EQ(primera.rfind("port=", 0), 0u) << primera;
  const int puerto = std::stoi(primera.substr(5));
  ASSERT_GT(puerto, 0);

  {
    // The scope ends the first session before the second client logs in.
    Cliente c;
    const Resultado r = c.Conecta(prueba_odbc::CadenaConexion(static_cast<uint16_t>(puerto), "Cl4ve=;x"));
    ASSERT_TRUE(r.Ok()) << r.Texto();
    EXPECT_TRUE(c.Ejecuta(u"USE [ZEFI]").Ok());
    const Resultado fallo = c.Ejecuta(u"UPDATE t SET a=b=1");
    EXPECT_TRUE(fallo.Tiene(2627)) << fallo.Texto();
    EXPECT_TRUE(fallo.Tiene(3621)) << fallo.Texto();
    EXPECT_EQ(c.Ejecuta(u"EXEC CORTA").rc, SQL_ERROR);
  }
  Cliente mal;
  EXPECT_FALSE(mal.Conecta(prueba_odbc::CadenaConexion(static_cast<uint16_t>(puerto), "otra")).Ok());

  // The transcript is read only after the process has ended, so nothing is still to be written.
  EXPECT_EQ(p.Termina(SIGTERM), 0);
  const auto lineas = Lineas(transcripcion);
  // Each batch carries the database in force when it arrived, so the USE itself is logged under
  // master. A dropped batch has no error number, and a rejected login still takes connection
  // number 2.
  const std::vector<std::string> esperadas = {
      R"({"conexion":1,"evento":"login","usuario":"sa","baseDatos":"master","aceptado":true})",
      R"({"conexion":1,"evento":"lote","baseDatos":"master","texto":"USE [ZEFI]","error":null})",
      R"({"conexion":1,"evento":"lote","baseDatos":"ZEFI","texto":"UPDATE t SET a=b=1","error":2627})",
      R"({"conexion":1,"evento":"lote","baseDatos":"ZEFI","texto":"EXEC CORTA","error":null})",
      R"({"conexion":2,"evento":"login","usuario":"sa","baseDatos":"master","aceptado":false})",
  };
  EXPECT_EQ(lineas, esperadas);
}

TEST(ProgramaStandin, OpcionesInvalidas) {
  // In order: not a number, above 65535, no '=', empty text before '=', unknown option, and an
  // option without its value.
  const std::vector<std::vector<std::string>> casos = {
      {"--port", "x"},  {"--port", "70000"}, {"--fail", "sinnumero"},
      {"--fail", "=5"}, {"--nada", "1"},     {"--port"},
  };
  for (const auto& args : casos) {
    Programa p(args);
    EXPECT_EQ(p.PrimeraLinea(), "") << args[0];
    // Signal 0 delivers nothing, so this only waits for the child to leave by itself and reads its
    // status.
    EXPECT_EQ(p.Termina(0), 2) << args[0];
  }
}

TEST(ProgramaStandin, SigintTambienLoDetiene) {
  Programa p({"--port", "0"});
  ASSERT_EQ(p.PrimeraLinea().rfind("port=", 0), 0u);
  EXPECT_EQ(p.Termina(SIGINT), 0);
}

}  // namespace
