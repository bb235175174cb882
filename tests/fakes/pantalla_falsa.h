// A window for tests: keeps the state the operations set and records every
// call, so tests assert on what the user would have seen.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "platform/pantalla.h"

namespace zefi::pruebas {

class PantallaFalsa : public Pantalla {
 public:
  struct Mensaje {
    QString texto;
    Icono icono;
    QString titulo;  // empty: the application title
  };

  QString estado = QStringLiteral("Actualizando la Base de Datos . . .");
  float avance = 0;
  Puntero puntero = Puntero::Normal;
  bool iniciarHabilitado = true;
  bool salirHabilitado = true;
  bool salirVisible = true;
  QString titulo = QStringLiteral("Actualizacion 2.9.6.1 Correciones a Programas Preaprobados");
  std::vector<Mensaje> mensajes;
  std::vector<float> avances;  // every value set, in order
  QStringList eventos;         // every call, in order
  bool cierrePedido = false;   // set it from alProcesarEventos to ask to leave
  std::function<void()> alProcesarEventos;
  std::function<void(const Mensaje&)> alMostrarMensaje;  // runs while the box is "open"

  void EstableceEstado(const QString& texto) override {
    estado = texto;
    eventos << QStringLiteral("Estado ") + texto;
  }
  void EstableceAvance(float valor) override {
    avance = valor;
    avances.push_back(valor);
    eventos << QStringLiteral("Avance %1").arg(valor);
  }
  float Avance() const override { return avance; }
  void EstablecePuntero(Puntero p) override {
    puntero = p;
    eventos << (p == Puntero::RelojArena ? QStringLiteral("Puntero reloj")
                                         : QStringLiteral("Puntero normal"));
  }
  void HabilitaIniciar(bool h) override {
    iniciarHabilitado = h;
    eventos << QStringLiteral("Iniciar %1").arg(h ? "habilitado" : "deshabilitado");
  }
  void HabilitaSalir(bool h) override {
    salirHabilitado = h;
    eventos << QStringLiteral("Salir %1").arg(h ? "habilitado" : "deshabilitado");
  }
  void MuestraSalir(bool v) override {
    salirVisible = v;
    eventos << QStringLiteral("Salir %1").arg(v ? "visible" : "oculto");
  }
  QString Titulo() const override { return titulo; }
  void ProcesaEventos() override {
    eventos << QStringLiteral("ProcesaEventos");
    if (alProcesarEventos) alProcesarEventos();
  }
  bool CierrePedido() const override { return cierrePedido; }
  void MuestraMensaje(const QString& texto, Icono icono, const QString& t) override {
    mensajes.push_back(Mensaje{texto, icono, t});
    eventos << QStringLiteral("Mensaje ") + texto;
    if (alMostrarMensaje) alMostrarMensaje(mensajes.back());
  }
};

}  // namespace zefi::pruebas
