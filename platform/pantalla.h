// The window as the operations see it: status text, progress bar, pointer,
// buttons, event processing and message boxes. The window implements it;
// tests fake it, so no operation touches a widget.
#pragma once

#include <QString>

namespace zefi {

inline constexpr const char16_t kTituloAplicacion[] = u"ActualizaZEFI2_9_6_1";

enum class Icono { Informacion, Critico };
enum class Puntero { Normal, RelojArena };

class Pantalla {
 public:
  virtual ~Pantalla() = default;

  virtual void EstableceEstado(const QString& texto) = 0;  // lblActualiza
  virtual void EstableceAvance(float valor) = 0;           // ProgressBar1, 0 to 100
  virtual float Avance() const = 0;
  virtual void EstablecePuntero(Puntero puntero) = 0;
  virtual void HabilitaIniciar(bool habilitado) = 0;
  virtual void HabilitaSalir(bool habilitado) = 0;
  virtual void MuestraSalir(bool visible) = 0;
  virtual QString Titulo() const = 0;  // the window caption
  virtual void ProcesaEventos() = 0;
  // True once the user has asked to leave (through "Salir" or by closing the
  // window) while pending events were processed; the window carries the
  // close out when the work in hand returns.
  virtual bool CierrePedido() const = 0;
  // A modal box with a single OK button; an empty title means the
  // application title. Returns when the user has closed it.
  virtual void MuestraMensaje(const QString& texto, Icono icono, const QString& titulo = {}) = 0;
};

}  // namespace zefi
